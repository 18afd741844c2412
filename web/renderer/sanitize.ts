import { defaultSchema } from "rehype-sanitize";
import type { Options as Schema } from "rehype-sanitize";
import { defaultUrlTransform } from "react-markdown";
import type { Element } from "hast";

const REMOVED_TAGS = new Set(["script", "iframe", "object", "embed", "link", "meta", "style", "base"]);
const attrs = defaultSchema.attributes ?? {};

/** GitHub's schema, opened just enough for our classes, ids and line markers. */
export const sanitizeSchema: Schema = {
  ...defaultSchema,
  attributes: {
    ...attrs,
    "*": [...(attrs["*"] ?? []), "className", "id", "dataSourceLine"],
    code: [...(attrs.code ?? []), "className"],
    span: [...(attrs.span ?? []), "className"],
  },
  protocols: {
    ...defaultSchema.protocols,
    href: ["http", "https", "mailto", "#"],
    src: ["http", "https", "data"],
  },
  tagNames: [
    ...new Set([...(defaultSchema.tagNames ?? []), "span", "div"].filter((t) => !REMOVED_TAGS.has(t))),
  ],
};

/**
 * The markdown library's own filter, plus inline pictures: a data: image can
 * carry no script, while data: in a link target could open a document.
 */
export function urlTransform(url: string, key: string, node: Readonly<Element>): string {
  if (key === "src" && node.tagName === "img" && /^data:image\//i.test(url)) return url;
  return defaultUrlTransform(url);
}
