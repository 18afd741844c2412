import type { Root, Nodes, Parents, PhrasingContent, Text } from "mdast";
import { PICTURE_NAME, relativePath } from "../paths";
import { slugify } from "../slug";

export interface WikiLinkOptions {
  resolve: (target: string) => string | null;
  docDir: string;
}

// ! [[ target (# heading)? (| label)? ]]
const WIKI = /(!?)\[\[([^\]|#]+)(?:#([^\]|]+))?(?:\|([^\]]+))?\]\]/g;

/** Every target that `[[…]]` in the text may ask the resolver for, each once. */
export function wikiTargets(text: string): string[] {
  const targets = new Set<string>();
  for (const m of text.matchAll(WIKI)) {
    const target = m[2].trim();
    if (!(m[1] === "!" && PICTURE_NAME.test(target))) targets.add(target);
  }
  return [...targets];
}

function labelNode(text: string, classes: string[]): PhrasingContent {
  // A node type of our own, turned into a span by its hName when converted to HTML.
  return {
    type: "wikiLabel",
    data: {
      hName: "span",
      hProperties: { className: classes },
      hChildren: [{ type: "text", value: text }],
    },
  } as unknown as PhrasingContent;
}

/** The class of an embedded note's box; the page's renderer fills it with the note. */
export const EMBED_CLASS = "pm-embed";

/**
 * An embedded note: a box holding the link to the note (or its section),
 * which the page's renderer reads and shows below its name. A block of its
 * own, between the parts of its paragraph; in the line only where it sits
 * inside other markup (emphasis, say).
 */
function embedNode(link: PhrasingContent): PhrasingContent {
  return {
    type: "wikiEmbed",
    children: [link],
    data: { hName: "span", hProperties: { className: [EMBED_CLASS] } },
  } as unknown as PhrasingContent;
}

function replaceMatch(m: RegExpExecArray, opts: WikiLinkOptions): PhrasingContent {
  const bang = m[1] === "!";
  const target = m[2].trim();
  const heading = m[3]?.trim();
  const label = m[4]?.trim();
  if (bang && PICTURE_NAME.test(target)) {
    return { type: "image", url: target, alt: label || target };
  }
  const text = label || (heading ? `${target} › ${heading}` : target);
  const path = opts.resolve(target);
  if (path === null) return labelNode(bang ? text : label || target, ["pm-wikilink", "pm-wikilink--unresolved"]);
  const url = relativePath(opts.docDir, path) + (heading ? `#${slugify(heading)}` : "");
  if (!bang) return { type: "link", url, children: [labelNode(label || target, ["pm-wikilink"])] };
  return embedNode({ type: "link", url, children: [labelNode(text, ["pm-wikilink"])] });
}

const isEmbed = (n: Nodes) => (n.type as string) === "wikiEmbed";
const blank = (n: Nodes) => (n.type === "text" && n.value.trim() === "") || n.type === "break";

/** Each paragraph holding embeds becomes its parts around them, the embeds blocks between. */
function liftEmbeds(parent: Parents) {
  const kids = parent.children as Nodes[];
  for (let i = 0; i < kids.length; i++) {
    const child = kids[i];
    if (child.type !== "paragraph" || !child.children.some(isEmbed)) continue;
    const parts: Nodes[] = [];
    let run: PhrasingContent[] = [];
    const flush = () => {
      if (!run.every(blank)) parts.push({ ...child, children: run });
      run = [];
    };
    for (const c of child.children) {
      if (!isEmbed(c)) {
        run.push(c);
        continue;
      }
      flush();
      (c.data as { hName: string }).hName = "div";
      // Where the paragraph stood, for the line markers.
      c.position = child.position;
      parts.push(c);
    }
    flush();
    kids.splice(i, 1, ...parts);
    i += parts.length - 1;
  }
}

function split(node: Text, opts: WikiLinkOptions): PhrasingContent[] | null {
  const value = node.value;
  WIKI.lastIndex = 0;
  let m: RegExpExecArray | null;
  let last = 0;
  const out: PhrasingContent[] = [];
  while ((m = WIKI.exec(value))) {
    if (m.index > last) out.push({ type: "text", value: value.slice(last, m.index) });
    out.push(replaceMatch(m, opts));
    last = m.index + m[0].length;
  }
  if (out.length === 0) return null;
  if (last < value.length) out.push({ type: "text", value: value.slice(last) });
  return out;
}

/** `[[target#heading|label]]` and `![[picture.png]]`, resolved by the page's index. */
export function remarkWikiLinks(options: WikiLinkOptions) {
  return (tree: Root) => {
    const walk = (parent: Parents) => {
      const kids = parent.children as Nodes[];
      for (let i = 0; i < kids.length; i++) {
        const child = kids[i];
        if (child.type === "text") {
          if (!child.value.includes("[[")) continue;
          const pieces = split(child, options);
          if (!pieces) continue;
          kids.splice(i, 1, ...pieces);
          i += pieces.length - 1;
        } else if (child.type === "link" || child.type === "linkReference") {
          // A link's own text stays literal: links cannot nest.
          continue;
        } else if ("children" in child) {
          walk(child);
        }
      }
      liftEmbeds(parent);
    };
    walk(tree);
  };
}
