import type { RecentEntry } from "../host/protocol";
import { NoteView } from "./NoteView";
import { VERSION } from "./version";
import type { WindowState } from "./useWindowState";

function RecentSection({ heading, entries, onOpen }: { heading: string; entries: RecentEntry[]; onOpen: (path: string) => void }) {
  if (entries.length === 0) return null;
  return (
    <section className="pm-start__recent">
      {/* Named as written: the style shows it in capitals, and so would a screen reader. */}
      <h2 className="pm-start__head" aria-label={heading}>
        {heading}
      </h2>
      {entries.map((e) => (
        <button key={e.path} type="button" className="pm-start__item" title={e.path} onClick={() => onOpen(e.path)}>
          <b className="pm-start__name">{e.name}</b>
          <small className="pm-start__path">{e.path}</small>
        </button>
      ))}
    </section>
  );
}

export function StartPage({ win, isMock }: { win: WindowState; isMock: boolean }) {
  return (
    <div className="pm-start">
      <div className="pm-start__col">
        <h1 className="pm-start__title">parchlet-markdown</h1>
        <p className="pm-start__lead">
          A folder-confined markdown reader. <span className="pm-start__version">v{VERSION}</span>
        </p>
        <div className="pm-start__actions">
          <button type="button" className="pm-btn pm-btn--primary" onClick={win.openFolderDialog}>
            Open folder…
          </button>
          <button type="button" className="pm-btn" onClick={win.openFileDialog}>
            Open file…
          </button>
        </div>
        {/* Without a document there is no status bar: the note shows here. */}
        {win.note && <NoteView note={win.note} className="pm-start__note" />}
        {isMock && <p className="pm-start__demo">Showing a built-in sample folder (development mode).</p>}
        <RecentSection heading="Recent folders" entries={win.recents.folders} onOpen={(p) => win.openPath(p, "folder")} />
        <RecentSection heading="Recent documents" entries={win.recents.docs} onOpen={(p) => win.openPath(p, "doc")} />
      </div>
    </div>
  );
}
