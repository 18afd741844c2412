import { useEffect, useState, type CSSProperties, type SyntheticEvent } from "react";
import { useReader } from "../context";
import { decodePath, joinPath } from "../paths";
import { BlockBox } from "./Block";

/** Where a picture may live: beside the document, in an attachments folder there, or at the root. */
export function candidateAssetPaths(docDir: string, path: string): string[] {
  const last = path.slice(path.lastIndexOf("/") + 1);
  const base = last === "" ? path : last;
  const all = [
    joinPath(docDir, path),
    joinPath(docDir, `Attachments/${base}`),
    joinPath(docDir, `attachments/${base}`),
    `Attachments/${base}`,
    `attachments/${base}`,
  ];
  return [...new Set(all)];
}

/** The first candidate the gateway serves; otherwise the first failure's message. */
export async function lookUpAsset(
  assetUrl: (rel: string) => Promise<string>,
  docDir: string,
  src: string,
): Promise<string> {
  let firstError: string | null = null;
  for (const rel of candidateAssetPaths(docDir, decodePath(src))) {
    try {
      return await assetUrl(rel);
    } catch (e) {
      const msg = e instanceof Error ? e.message : typeof e === "string" ? e : "";
      if (firstError === null && msg) firstError = msg;
    }
  }
  throw new Error(firstError ?? "image not found");
}

const SVG_SOURCE = /\.svg([?#].*)?$|^data:image\/svg/i;

/** The width of the nearest block around a picture (an inline box has none of its own). */
function blockWidth(el: Element): number {
  for (let p: Element | null = el.parentElement; p; p = p.parentElement) if (p.clientWidth > 0) return p.clientWidth;
  return 0;
}

/**
 * An HTML width or height as a length that follows the reading zoom: a number
 * of pixels (with or without "px") grows with the text; a percentage is kept.
 */
export function scaledLength(value: unknown): string | undefined {
  const text = typeof value === "number" ? String(value) : typeof value === "string" ? value.trim() : "";
  const px = /^(\d+(?:\.\d+)?)(?:px)?$/i.exec(text);
  if (px) return `calc(${px[1]}px * var(--text-scale))`;
  return /^\d+(?:\.\d+)?%$/.test(text) ? text : undefined;
}

export interface DocImageProps {
  src?: unknown;
  alt?: unknown;
  /** The width and height written on a raw HTML picture. */
  width?: unknown;
  height?: unknown;
  /** The picture sits in a line of text, so it stays in the line. */
  inline?: boolean;
}

/** A picture that cannot be shown: its alt text with a broken-picture mark. */
function BrokenPicture({ alt }: { alt: string }) {
  return (
    <BlockBox tag="span" className="pm-img pm-img--broken" title="This picture can't be shown">
      <svg className="pm-img__mark" viewBox="0 0 16 16" width="1em" height="1em" aria-hidden="true">
        <path d="M2 2h12v5l-3 2-2-2-3 3-4-2zM2 11l4 2 3-3 2 2 3-2v4H2z" fill="none" stroke="currentColor" />
      </svg>
      {` ${alt || "image"}`}
    </BlockBox>
  );
}

export function DocImage({ src, alt, width, height, inline = false }: DocImageProps) {
  const { fileAccess, docDir } = useReader();
  const source = typeof src === "string" ? src : null;
  const altText = typeof alt === "string" ? alt : "";
  const [url, setUrl] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [natural, setNatural] = useState<number | null>(null);
  const [broken, setBroken] = useState(false);

  useEffect(() => {
    setUrl(null);
    setError(null);
    setNatural(null);
    setBroken(false);
    // No address, or one the pipeline emptied (file:, blob:…): nothing will ever load.
    if (!source) {
      setBroken(true);
      return;
    }
    if (/^https?:\/\//i.test(source)) {
      setError("remote image blocked");
      return;
    }
    if (/^data:image\//i.test(source)) {
      setUrl(source);
      return;
    }
    let live = true;
    lookUpAsset((rel) => fileAccess.assetUrl(rel), docDir, source).then(
      (u) => live && setUrl(u),
      (e: Error) => live && setError(e.message),
    );
    return () => {
      live = false;
    };
  }, [source, docDir, fileAccess]);

  if (error !== null) {
    return (
      <BlockBox tag="span" className="pm-img pm-img--blocked" title={error}>
        {`🚫 ${altText || "image"} (${error})`}
      </BlockBox>
    );
  }
  if (broken) return <BrokenPicture alt={altText} />;
  if (url === null) {
    return (
      <BlockBox tag="span" className="pm-img pm-img--loading" busy>
        {`${altText || "image"}…`}
      </BlockBox>
    );
  }
  // Written sizes win; otherwise the picture's own width once known. Only an
  // SVG without a size of its own has none, and fills the column.
  const style: CSSProperties = {};
  const w = scaledLength(width);
  const h = scaledLength(height);
  if (w) style.width = w;
  else if (h === undefined && natural !== null) {
    style.width = natural > 0 ? `calc(${natural}px * var(--text-scale))` : "calc(100% * var(--text-scale))";
  }
  if (h) style.height = h;
  const onLoad = (e: SyntheticEvent<HTMLImageElement>) => {
    const img = e.currentTarget;
    // An SVG without a size of its own reports the width it was laid out at,
    // which is its whole block: it keeps filling the column as that changes.
    const room = blockWidth(img);
    const sizeless = source !== null && SVG_SOURCE.test(source) && room > 0 && img.naturalWidth >= room - 1;
    setNatural(sizeless ? 0 : img.naturalWidth);
  };
  return (
    <BlockBox tag="span" className={inline ? "pm-img-box pm-img-box--inline" : "pm-img-box"}>
      <img
        className="pm-img"
        src={url}
        alt={altText}
        loading="lazy"
        style={Object.keys(style).length > 0 ? style : undefined}
        onLoad={onLoad}
        onError={() => setBroken(true)}
      />
    </BlockBox>
  );
}
