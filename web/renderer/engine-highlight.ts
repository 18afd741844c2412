import hljs from "highlight.js/lib/common";

/** Highlighted markup in exactly `lang`, or null: the language is never guessed. */
export function highlightCode(lang: string | null, code: string): string | null {
  if (!lang || !hljs.getLanguage(lang)) return null;
  try {
    return hljs.highlight(code, { language: lang, ignoreIllegals: true }).value;
  } catch {
    return null;
  }
}
