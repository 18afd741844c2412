interface Attr {
  name: string;
  value: string | null;
}

const ATTR = /([^\s=/>]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))?/g;

function parseAttrs(body: string): Attr[] {
  const out: Attr[] = [];
  ATTR.lastIndex = 0;
  let m: RegExpExecArray | null;
  while ((m = ATTR.exec(body))) out.push({ name: m[1], value: m[2] ?? m[3] ?? m[4] ?? null });
  return out;
}

function serialise(attrs: Attr[]): string {
  return attrs
    .map((a) => (a.value === null ? ` ${a.name}` : ` ${a.name}="${a.value.replace(/"/g, "&quot;")}"`))
    .join("");
}

function declarations(style: string): string[] {
  return style
    .split(";")
    .map((d) => d.trim())
    .filter((d) => d !== "");
}

const calc = (n: string) => `calc(${n}px * var(--text-scale))`;

/**
 * Makes a drawn SVG follow the reading zoom while keeping its proportions:
 * its intrinsic size becomes a calc() over `--text-scale`.
 */
export function scaleSvgToText(svg: string): string {
  const tag = /<svg\b([^>]*?)(\/?)>/i.exec(svg);
  if (!tag) return svg;
  const attrs = parseAttrs(tag[1]);
  const find = (n: string) => attrs.find((a) => a.name.toLowerCase() === n);
  const style = find("style");
  const rest = declarations(style?.value ?? "");
  let lead: string[];
  let kept: Attr[];
  let restDecls: string[];

  const box = find("viewbox")?.value?.trim().split(/[\s,]+/).map(Number);
  if (box && box.length === 4 && box.every((n) => Number.isFinite(n))) {
    lead = [`width: ${calc(String(box[2]))}`, `height: ${calc(String(box[3]))}`];
    kept = attrs.filter((a) => !["width", "height"].includes(a.name.toLowerCase()));
    restDecls = rest.filter(
      (d) => !/^(min-|max-)?(width|height)\s*:/i.test(d),
    );
  } else {
    lead = [];
    kept = [];
    for (const a of attrs) {
      const n = a.name.toLowerCase();
      const px = a.value !== null ? /^\s*(-?[\d.]+)px\s*$/i.exec(a.value) : null;
      if ((n === "width" || n === "height") && px) lead.push(`${n}: ${calc(px[1])}`);
      else kept.push(a);
    }
    restDecls = rest.map((d) => {
      const m = /^(width|max-width|height)\s*:\s*(-?[\d.]+)px$/i.exec(d);
      return m ? `${m[1]}: ${calc(m[2])}` : d;
    });
  }
  const decls = [...lead, ...restDecls];
  const withoutStyle = kept.filter((a) => a.name.toLowerCase() !== "style");
  const styleAttr: Attr[] = decls.length ? [{ name: "style", value: decls.join("; ") + ";" }] : [];
  const rebuilt = `<svg${serialise([...withoutStyle, ...styleAttr])}${tag[2]}>`;
  return svg.slice(0, tag.index) + rebuilt + svg.slice(tag.index + tag[0].length);
}
