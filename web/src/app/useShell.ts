// The window's state and the flows that change what it shows: start-up,
// opening a folder or file, closing the folder, documents and history.
import { useCallback, useEffect, useRef, useState } from "react";
import type { FileAccess, RecentKind } from "../files/fileAccess";
import type { HostCalls } from "../files/hostCalls";
import type { Recents, TreeNode } from "../host/protocol";
import type { PrefsStore } from "../prefs/store";
import { EMPTY_HISTORY, canBack, canForward, current, jumpTo, pushEntry, type History } from "../doc/history";
import { absoluteDoc, docTitle, firstFile } from "./firstFile";
import { useNotes } from "./useNotes";
import { useTreeWatch } from "./useTreeWatch";

const NO_RECENTS: Recents = { folders: [], docs: [] };
const ignore = () => {};

export interface Shell {
  root: string | null;
  tree: TreeNode | null;
  doc: string | null;
  history: History;
  recents: Recents;
  reload: number;
  note: string | null;
  outlineVisible: boolean;
  settingsOpen: boolean;
  /** Whether start-up has learned the window's root. */
  ready: boolean;
  readerRef: React.MutableRefObject<HTMLElement | null>;
  /** Scroll and anchor waiting for the next load of the document. */
  takePending(): { offset: number; anchor: string | null };
  raiseNote(text: string): void;
  openDocument(rel: string, anchor?: string | null): void;
  openPath(path: string, kind: RecentKind): Promise<void>;
  openFolderDialog(): Promise<void>;
  openFileDialog(): Promise<void>;
  closeFolder(): void;
  reloadDocument(): void;
  back(): void;
  forward(): void;
  first(): void;
  last(): void;
  canBack: boolean;
  canForward: boolean;
  toggleOutline(): void;
  setSettingsOpen(open: boolean): void;
}

export function useShell(files: FileAccess, host: HostCalls | null, prefs: PrefsStore): Shell {
  const [root, setRoot] = useState<string | null>(null);
  const [tree, setTree] = useState<TreeNode | null>(null);
  const [history, setHistoryState] = useState<History>(EMPTY_HISTORY);
  const [recents, setRecents] = useState<Recents>(NO_RECENTS);
  const [reload, setReload] = useState(0);
  const [outlineVisible, setOutlineVisible] = useState(true);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [note, raiseNote] = useNotes();
  const [ready, setReady] = useState(false);

  // Flows run as chains of awaited calls; they read the latest state here.
  const rootRef = useRef<string | null>(null);
  const historyRef = useRef<History>(EMPTY_HISTORY);
  const readerRef = useRef<HTMLElement | null>(null);
  const pending = useRef<{ offset: number; anchor: string | null }>({ offset: 0, anchor: null });

  const offsetNow = () => readerRef.current?.scrollTop ?? 0;

  const setHistory = useCallback((next: History, smooth: boolean) => {
    const before = current(historyRef.current);
    const entry = current(next);
    historyRef.current = next;
    setHistoryState(next);
    if (!entry) return;
    if (entry.path !== before?.path) {
      pending.current = { ...pending.current, offset: entry.offset };
    } else {
      readerRef.current?.scrollTo({ top: entry.offset, behavior: smooth ? "smooth" : "auto" });
      const anchor = pending.current.anchor;
      if (anchor) {
        pending.current.anchor = null;
        scrollToAnchor(readerRef.current, anchor);
      }
    }
  }, []);

  const makeRootCurrent = useCallback((next: string | null) => {
    rootRef.current = next;
    setRoot(next);
    historyRef.current = EMPTY_HISTORY;
    setHistoryState(EMPTY_HISTORY);
  }, []);

  // A tree that arrives after its root was replaced or closed is dropped.
  const fetchTree = useCallback(async () => {
    const forRoot = rootRef.current;
    const next = await files.tree(prefs.get().navShowData);
    if (rootRef.current === forRoot) setTree(next);
    return next;
  }, [files, prefs]);

  const refreshRecents = useCallback(async () => setRecents(await files.recents()), [files]);

  const openDocument = useCallback(
    (rel: string, anchor: string | null = null) => {
      pending.current.anchor = anchor;
      setHistory(pushEntry(historyRef.current, rel, offsetNow()), false);
      files.addRecent("doc", absoluteDoc(rootRef.current, rel)).then(refreshRecents).catch(ignore);
    },
    [files, refreshRecents, setHistory],
  );

  const openPath = useCallback(
    async (path: string, kind: RecentKind) => {
      try {
        const answer = await files.openPath(path);
        await files.addRecent(kind, path);
        if (answer === "rooted") {
          const info = await files.getInit();
          makeRootCurrent(info.root);
          const fresh = await fetchTree();
          const doc = info.initialDoc ?? (kind === "folder" ? firstFile(fresh) : null);
          if (doc) openDocument(doc);
        }
        await refreshRecents();
      } catch {
        // The window keeps what it shows; the host's refusal needs no words here.
      }
    },
    [files, fetchTree, makeRootCurrent, openDocument, refreshRecents],
  );

  const openFolderDialog = useCallback(async () => {
    const path = await files.pickFolder();
    if (path) await openPath(path, "folder");
  }, [files, openPath]);

  const openFileDialog = useCallback(async () => {
    const path = await files.pickFile();
    if (path) await openPath(path, "doc");
  }, [files, openPath]);

  const closeFolder = useCallback(() => {
    makeRootCurrent(null);
    setTree(null);
  }, [makeRootCurrent]);

  const reloadDocument = useCallback(() => {
    pending.current.offset = offsetNow();
    setReload((n) => n + 1);
  }, []);

  const jump = useCallback(
    (index: (h: History) => number) => {
      const h = historyRef.current;
      const next = jumpTo(h, index(h), offsetNow());
      if (next) setHistory(next, true);
    },
    [setHistory],
  );

  // Start-up: a step that fails leaves its part empty and the rest still runs,
  // so a window always comes up.
  const started = useRef(false);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    (async () => {
      const info = await files.getInit().catch(() => null);
      if (info) {
        makeRootCurrent(info.root);
        await fetchTree().catch(ignore);
        await refreshRecents().catch(ignore);
        if (info.initialDoc) openDocument(info.initialDoc);
      }
      setReady(true);
    })();
  }, [files, fetchTree, makeRootCurrent, openDocument, refreshRecents]);

  useTreeWatch(root, host, prefs, fetchTree);

  const doc = current(history)?.path ?? null;
  useEffect(() => {
    const title = docTitle(doc);
    document.title = title;
    host?.setTitle(title).catch(ignore);
  }, [doc, host]);

  return {
    root,
    tree,
    doc,
    history,
    recents,
    reload,
    note,
    outlineVisible,
    settingsOpen,
    ready,
    readerRef,
    takePending: () => {
      const taken = pending.current;
      pending.current = { offset: 0, anchor: null };
      return taken;
    },
    raiseNote,
    openDocument,
    openPath,
    openFolderDialog,
    openFileDialog,
    closeFolder,
    reloadDocument,
    back: () => jump((h) => h.index - 1),
    forward: () => jump((h) => h.index + 1),
    first: () => jump(() => 0),
    last: () => jump((h) => h.entries.length - 1),
    canBack: canBack(history),
    canForward: canForward(history),
    toggleOutline: () => setOutlineVisible((v) => !v),
    setSettingsOpen,
  };
}

/** Puts the element with exactly this id 12 px below the pane's top edge. */
export function scrollToAnchor(pane: HTMLElement | null, id: string): boolean {
  if (!pane) return false;
  const target = pane.ownerDocument.getElementById(id);
  if (!target || !pane.contains(target)) return false;
  const top = target.getBoundingClientRect().top - pane.getBoundingClientRect().top + pane.scrollTop - 12;
  pane.scrollTop = Math.max(0, top);
  return true;
}
