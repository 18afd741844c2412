import { useEffect, useState, type SyntheticEvent } from "react";
import { useReader } from "./context";
import { joinPath } from "./paths";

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

function decodePath(src: string): string {
  try {
    return decodeURIComponent(src);
  } catch {
    return src;
  }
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

export interface DocImageProps {
  src?: unknown;
  alt?: unknown;
}

export function DocImage({ src, alt }: DocImageProps) {
  const { fileAccess, docDir } = useReader();
  const source = typeof src === "string" ? src : null;
  const altText = typeof alt === "string" ? alt : "";
  const [url, setUrl] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [natural, setNatural] = useState<number | null>(null);

  useEffect(() => {
    setUrl(null);
    setError(null);
    setNatural(null);
    if (!source) return;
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
      <span className="pm-img pm-img--blocked" title={error}>
        {`🚫 ${altText || "image"} (${error})`}
      </span>
    );
  }
  if (url === null) {
    return <span className="pm-img pm-img--loading">{`${altText || "image"}…`}</span>;
  }
  let width: string | undefined;
  if (source && SVG_SOURCE.test(source)) width = "calc(100% * var(--text-scale))";
  else if (natural) width = `calc(${natural}px * var(--text-scale))`;
  const onLoad = (e: SyntheticEvent<HTMLImageElement>) => setNatural(e.currentTarget.naturalWidth);
  return (
    <span className="pm-img-box">
      <img className="pm-img" src={url} alt={altText} loading="lazy" style={width ? { width } : undefined} onLoad={onLoad} />
    </span>
  );
}
