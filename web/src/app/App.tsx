// The window's frame: lays out the toolbar, the body and the status bar and
// routes the window's state to them.
import { useCallback, useEffect, useRef, useState } from "react";
import type { FileAccess } from "../files/fileAccess";
import type { HostCalls } from "../host/hostCalls";
import { usePrefs, usePrefsStore } from "../prefs/usePrefs";
import { NavPane } from "../nav/NavPane";
import { Splitter } from "../nav/Splitter";
import { DocumentArea } from "../doc/DocumentArea";
import { Outline } from "../doc/Outline";
import { OutsideDialog } from "../doc/OutsideDialog";
import { Backlinks } from "../search/Backlinks";
import { FindBar } from "../search/FindBar";
import { FindBarStore } from "../search/findBarStore";
import { FolderSearch } from "../search/FolderSearch";
import { SettingsDialog } from "../settings/SettingsDialog";
import { shareRoom, useWidth } from "./room";
import { StartPage } from "./StartPage";
import { StatusBar } from "./StatusBar";
import { Toolbar } from "./Toolbar";
import type { FileMenuHandle } from "./FileMenu";
import { ShortcutsDialog } from "./ShortcutsDialog";
import { useWindowState } from "./useWindowState";
import { useShortcuts } from "./useShortcuts";
import { exportShownDocument } from "../export/exportDocument";
import { shownSource } from "../doc/shown";

const ignore = () => {};

function focusFolderSearch() {
  requestAnimationFrame(() => {
    const input = document.querySelector<HTMLInputElement>(".pm-fsearch__input");
    input?.focus();
    input?.select();
  });
}

export function App({ files, host }: { files: FileAccess; host: HostCalls | null }) {
  const store = usePrefsStore();
  const prefs = usePrefs();
  const win = useWindowState(files, host, store);
  const { doc, view, viewState } = win;

  const print = useCallback(() => {
    if (doc) files.printDocument(doc, prefs.theme, prefs.contentWide).catch(ignore);
  }, [files, doc, prefs.theme, prefs.contentWide]);
  // The print page lays the document out for paper and exports it from there.
  const exportPdf = useCallback(() => {
    if (doc) files.printDocument(doc, prefs.theme, prefs.contentWide, true).catch(ignore);
  }, [files, doc, prefs.theme, prefs.contentWide]);
  const [findBar] = useState(() => new FindBarStore());
  useEffect(() => {
    view.findBar = findBar;
    return () => {
      if (view.findBar === findBar) view.findBar = null;
    };
  }, [view, findBar]);
  const find = findBar.openPlain;
  const exportHtml = useCallback(() => {
    void exportShownDocument({ view, shown: shownSource(view), files, theme: prefs.theme, wide: prefs.contentWide, raiseNote: win.raiseNote });
  }, [view, files, prefs.theme, prefs.contentWide, win.raiseNote]);
  const setWidth = useCallback((px: number) => store.update({ navWidth: px }), [store]);

  const body = useRef<HTMLDivElement>(null);
  const room = shareRoom(useWidth(body), prefs.navCollapsed ? null : prefs.navWidth);
  // Squeezed out of the row, the rail comes over the document on request.
  const [railOver, setRailOver] = useState(false);
  const railShown = doc !== null && (room.railFits ? win.outlineVisible : railOver);
  const toggleOutline = room.railFits ? win.toggleOutline : () => setRailOver((v) => !v);

  const menu = useRef<FileMenuHandle>(null);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  useShortcuts({
    hasRoot: win.root !== null,
    hasDoc: doc !== null,
    back: win.back,
    forward: win.forward,
    zoomIn: store.zoomIn,
    zoomOut: store.zoomOut,
    zoomReset: store.zoomReset,
    folderSearch: () => {
      if (store.get().navCollapsed) store.update({ navCollapsed: false });
      focusFolderSearch();
    },
    find,
    print,
    openMenu: () => menu.current?.open(),
    showShortcuts: () => setShortcutsOpen(true),
  });

  return (
    <div className="pm-app">
      <Toolbar
        win={win}
        prefs={prefs}
        store={store}
        onFind={find}
        onExport={exportHtml}
        onPrint={print}
        onExportPdf={exportPdf}
        onOutline={toggleOutline}
        menu={menu}
      />
      <div className="pm-body" ref={body}>
        {!prefs.navCollapsed && (
          <>
            <NavPane
              width={room.navWidth ?? prefs.navWidth}
              root={win.root}
              tree={win.tree}
              doc={doc}
              isMock={files.isMock}
              ready={win.ready}
              prefs={prefs}
              store={store}
              onOpen={(rel) => win.openDocument(rel)}
              onSettings={() => win.setSettingsOpen(true)}
              search={
                <FolderSearch
                  key={win.root}
                  files={files}
                  includeData={prefs.navShowData}
                  onOpenHit={(rel, ordinal, query, options) => view.openSearchHit(rel, { query, ordinal, options })}
                />
              }
            />
            <Splitter width={room.navWidth ?? prefs.navWidth} onWidth={setWidth} />
          </>
        )}
        <main className="pm-main">
          {doc ? (
            <DocumentArea
              view={view}
              files={files}
              doc={doc}
              reload={viewState.reload}
              banner={viewState.banner}
              bannerLeaving={viewState.bannerLeaving}
              tree={win.tree}
              theme={prefs.theme}
              wide={prefs.contentWide}
              split={prefs.sourceSplit}
              findBar={<FindBar view={view} store={findBar} />}
            />
          ) : (
            // Until start-up has heard from the host, a document may still be on its way.
            win.ready && <StartPage win={win} isMock={files.isMock} />
          )}
        </main>
        {railShown && (
          <aside className={room.railFits ? "pm-rail" : "pm-rail is-over"} aria-label="Outline">
            <Outline view={view} pane={viewState.pane} doc={doc} />
            <Backlinks files={files} doc={doc} onOpen={(rel) => win.openDocument(rel)} />
          </aside>
        )}
      </div>
      {doc && <StatusBar files={files} doc={doc} reload={win.reload} note={win.note} />}
      {viewState.outside && (
        <OutsideDialog
          link={viewState.outside}
          onTarget={view.links.openOutsideTarget}
          onHigher={view.links.openOutsideHigher}
          onCancel={view.links.cancelOutside}
        />
      )}
      {win.settingsOpen && <SettingsDialog prefs={prefs} store={store} onClose={() => win.setSettingsOpen(false)} />}
      {shortcutsOpen && <ShortcutsDialog onClose={() => setShortcutsOpen(false)} />}
    </div>
  );
}
