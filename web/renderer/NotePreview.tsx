// Another note of the folder shown inside the page: an embedded note, or the
// card a hovered link shows. Read through the page's gateway (so the
// broker's confinement holds), rendered by the same renderer in a context of
// the note's own folder, and read again when the folder's files change.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type MouseEvent, type ReactNode } from "react";
import { ReaderContext, useReader, type ReaderContextValue } from "./context";
import { splitFrontMatter } from "./frontMatter";
import { dirName, rebaseLink } from "./paths";
import { boundText, sectionOf } from "./sections";
import { errorMessage } from "./errorMessage";
import { MarkdownView } from "./MarkdownView";

/** How many notes deep the current view is shown inside others. */
export const NestingDepth = createContext(0);

/** Notes inside notes inside notes: a note that embeds one that embeds it back stops here. */
export const MAX_EMBED_DEPTH = 3;

/** Where in the page a note shown inside another begins: its own links are read from its path. */
export const NOTE_PREVIEW_CLASS = "pm-note-preview";
export const NOTE_PATH_ATTR = "data-pm-note";

// A burst of writes (an editor's save) is read once.
const REREAD_MS = 150;

type Read = { text: string } | { error: string } | null;

export interface NotePreviewProps {
  /** Root-relative path of the note. */
  path: string;
  /** The id of the heading whose section is shown; the whole note when none has it. */
  fragment: string | null;
  /** At most this many characters of the note's text. */
  limit?: number;
  /** What shows when the note cannot be read. */
  failed: (message: string) => ReactNode;
  /** Once the note is on the page, after every render. */
  onComplete?: () => void;
}

function useNoteText(ctx: ReaderContextValue, path: string): Read {
  const [read, setRead] = useState<Read>(null);
  const { fileAccess, onFilesChanged } = ctx;
  useEffect(() => {
    // Another note's text is not shown while this one's is read.
    setRead(null);
    if (!fileAccess.readText) return;
    let live = true;
    const load = () =>
      fileAccess.readText!(path).then(
        (text) => live && setRead((was) => (was && "text" in was && was.text === text ? was : { text })),
        (e: unknown) => live && setRead({ error: errorMessage(e) }),
      );
    void load();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const off = onFilesChanged?.(() => {
      clearTimeout(timer);
      timer = setTimeout(load, REREAD_MS);
    });
    return () => {
      live = false;
      clearTimeout(timer);
      off?.();
    };
  }, [fileAccess, onFilesChanged, path]);
  return read;
}

export function NotePreview({ path, fragment, limit, failed, onComplete }: NotePreviewProps) {
  const ctx = useReader();
  const depth = useContext(NestingDepth);
  const read = useNoteText(ctx, path);
  const source = useMemo(() => {
    if (!read || !("text" in read)) return null;
    const body = splitFrontMatter(read.text).body;
    const shown = (fragment ? sectionOf(body, fragment) : null) ?? body;
    return limit === undefined ? shown : boundText(shown, limit);
  }, [read, fragment, limit]);
  // The note's links are written from its own folder; the page reads them from the open document's.
  const { onLink, docDir } = ctx;
  const inner = useMemo<ReaderContextValue>(
    () => ({ ...ctx, docDir: dirName(path), docRel: path, onLink: (href) => onLink(rebaseLink(href, path, docDir)) }),
    [ctx, path, onLink, docDir],
  );
  // A fragment alone names a place in this note, which the page does not hold: it opens the note there.
  const onClickCapture = useCallback(
    (e: MouseEvent) => {
      const href = (e.target as Element).closest?.("a")?.getAttribute("href");
      if (!href?.startsWith("#")) return;
      e.preventDefault();
      onLink(rebaseLink(href, path, docDir));
    },
    [onLink, path, docDir],
  );
  if (read && "error" in read) return <>{failed(read.error)}</>;
  return (
    <div className={NOTE_PREVIEW_CLASS} {...{ [NOTE_PATH_ATTR]: path }} onClickCapture={onClickCapture}>
      {source !== null && (
        <ReaderContext.Provider value={inner}>
          <NestingDepth.Provider value={depth + 1}>
            <MarkdownView source={source} nested onComplete={onComplete} />
          </NestingDepth.Provider>
        </ReaderContext.Provider>
      )}
    </div>
  );
}
