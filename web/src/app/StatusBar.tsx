import { useEffect, useState } from "react";
import type { FileAccess } from "../files/fileAccess";
import type { FileStat } from "../host/protocol";
import { NoteView } from "./NoteView";
import type { Note } from "./useNotes";
import { VERSION } from "./version";
import { formatCount, formatModified, formatSize, readingMinutes, wordCount } from "../format/figures";

interface Props {
  files: FileAccess;
  doc: string;
  reload: number;
  note: Note | null;
}

// A failed read or stat only leaves out the items it would have fed. The
// figures shown stay until the new answers replace them, so a reload does
// not make the bar flicker.
export function StatusBar({ files, doc, reload, note }: Props) {
  const [stat, setStat] = useState<FileStat | null>(null);
  const [words, setWords] = useState<number | null>(null);

  useEffect(() => {
    let live = true;
    files.stat(doc).then(
      (s) => live && setStat(s),
      () => live && setStat(null),
    );
    // Counted in a task of its own: the document waits for the same text,
    // and counting 2 MB takes some 15 ms it should not wait for.
    let timer: ReturnType<typeof setTimeout> | undefined;
    files.readText(doc).then(
      (t) => {
        if (live) timer = setTimeout(() => live && setWords(wordCount(t)), 0);
      },
      () => live && setWords(null),
    );
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [files, doc, reload]);

  const items: JSX.Element[] = [
    <b key="name" className="pm-statusbar__name" title={doc}>
      {doc.split("/").pop()}
    </b>,
  ];
  // A narrow window cuts the items short; each tooltip still tells it whole.
  const size = stat && formatSize(stat.size);
  if (size) {
    items.push(
      <span key="size" className="pm-statusbar__figure" title={size}>
        {size}
      </span>,
    );
  }
  if (words !== null) {
    const count = `${formatCount(words)} words`;
    items.push(
      <span key="words" className="pm-statusbar__figure" title={count}>
        {count}
      </span>,
    );
    items.push(
      <span key="read" className="pm-statusbar__figure" title="Estimated reading time">
        {readingMinutes(words)} min read
      </span>,
    );
  }
  // Given up whole when the bar is short of room, never cut to a letter.
  const modified = stat?.modifiedMs != null && (
    <span className="pm-statusbar__modified" title="Last modified">
      modified {formatModified(stat.modifiedMs)}
    </span>
  );

  const dot = (i: number) => (
    <span key={`dot${i}`} className="pm-statusbar__dot" aria-hidden="true">
      ·
    </span>
  );
  return (
    <footer className="pm-statusbar">
      <div className="pm-statusbar__left">
        {items.flatMap((item, i) => (i === 0 ? [item] : [dot(i), item]))}
        {modified && (
          <span className="pm-statusbar__drop">
            <span className="pm-statusbar__dropfirst" />
            <span className="pm-statusbar__dropped">
              {dot(items.length)}
              {modified}
            </span>
          </span>
        )}
      </div>
      <div className="pm-statusbar__right">
        {note && <NoteView note={note} className="pm-statusbar__note" />}
        <span className="pm-statusbar__version">v{VERSION}</span>
        <span aria-hidden="true">·</span>
        <span className="pm-statusbar__ai" title="AI review arrives in a later phase">
          <span className="pm-statusbar__aidot" aria-hidden="true" />
          AI · later
        </span>
      </div>
    </footer>
  );
}
