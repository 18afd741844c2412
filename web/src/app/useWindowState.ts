// The window's state and the flows that change what it shows: start-up,
// opening a folder or file, closing the folder, documents and history.
import { useCallback, useEffect, useRef, useState } from "react";
import type { FileAccess, RecentKind } from "../files/fileAccess";
import type { HostCalls } from "../host/hostCalls";
import type { Recents, TreeNode } from "../host/protocol";
import type { PrefsStore } from "../prefs/store";
import type { DocController, DocState } from "../doc/controller";
import { canBack, canForward, current, type History } from "../doc/history";
import { useDocView } from "../doc/useDocView";
import { docTitle, firstFile } from "./firstFile";
import { CLOSE_FOLDER, ROOT_GONE_NOTE, treeNews } from "./treeNotes";
import { type Note, type NoteAction, useNotes } from "./useNotes";
import { useTreeWatch } from "./useTreeWatch";
import { errorMessage } from "../../renderer/errorMessage";

const NO_RECENTS: Recents = { folders: [], docs: [] };
const ignore = () => {};

export interface WindowState {
  root: string | null;
  tree: TreeNode | null;
  doc: string | null;
  history: History;
  recents: Recents;
  reload: number;
  note: Note | null;
  outlineVisible: boolean;
  settingsOpen: boolean;
  /** Whether start-up has learned the window's root. */
  ready: boolean;
  /** The document view: its operations and its state. */
  view: DocController;
  viewState: DocState;
  raiseNote(text: string, action?: NoteAction): void;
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

export function useWindowState(files: FileAccess, host: HostCalls | null, prefs: PrefsStore): WindowState {
  const [root, setRoot] = useState<string | null>(null);
  const [tree, setTree] = useState<TreeNode | null>(null);
  const [recents, setRecents] = useState<Recents>(NO_RECENTS);
  const [outlineVisible, setOutlineVisible] = useState(true);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [note, raiseNote] = useNotes();
  const [ready, setReady] = useState(false);

  // Flows run as chains of awaited calls; they read the latest state here.
  const rootRef = useRef<string | null>(null);

  const refreshRecents = useCallback(async () => setRecents(await files.recents()), [files]);
  // Recent items that cannot be saved (a settings folder that cannot be
  // written) are told once; what was being opened opens all the same.
  const recentsTold = useRef(false);
  const rememberRecent = useCallback(
    async (kind: RecentKind, path: string) => {
      try {
        await files.addRecent(kind, path);
      } catch (e) {
        if (!recentsTold.current) raiseNote(`Recent items cannot be saved: ${errorMessage(e)}`);
        recentsTold.current = true;
      }
    },
    [files, raiseNote],
  );
  const [view, viewState] = useDocView(
    { files, host, root: () => rootRef.current, rememberRecent, refreshRecents, raiseNote },
    prefs,
    tree,
  );
  const { history, reload } = viewState;
  const openDocument = view.open;

  // What the trees of the open root have told already, so each is said once.
  const treeTold = useRef({ unreadable: new Set<string>(), gone: false });
  const makeRootCurrent = useCallback(
    (next: string | null) => {
      rootRef.current = next;
      treeTold.current = { unreadable: new Set(), gone: false };
      setRoot(next);
      view.resetHistory();
    },
    [view],
  );

  const closeFolder = useCallback(() => {
    makeRootCurrent(null);
    setTree(null);
  }, [makeRootCurrent]);

  // A tree that arrives after its root was replaced or closed is dropped.
  const fetchTree = useCallback(async () => {
    const forRoot = rootRef.current;
    const next = await files.tree(prefs.get().navShowData);
    if (rootRef.current !== forRoot) return next;
    setTree(next);
    const news = treeNews(next, treeTold.current);
    if (news.unreadable) raiseNote(news.unreadable);
    if (news.gone) raiseNote(ROOT_GONE_NOTE, { label: CLOSE_FOLDER, run: closeFolder }, true);
    return next;
  }, [files, prefs, raiseNote, closeFolder]);

  const openPath = useCallback(
    async (path: string, kind: RecentKind) => {
      try {
        const answer = await (kind === "folder" ? files.openFolder(path) : files.openPath(path));
        await rememberRecent(kind, path);
        if (answer === "rooted") {
          const info = await files.getInit();
          makeRootCurrent(info.root);
          const fresh = await fetchTree();
          const doc = info.initialDoc ?? (kind === "folder" ? firstFile(fresh) : null);
          if (doc) openDocument(doc);
        }
        await refreshRecents();
      } catch (e) {
        // The window keeps what it shows. A folder that is gone (a stale
        // recent entry) is named, with the offer to forget it; other refusals
        // need no words here.
        if (kind === "folder" && e instanceof Error && e.message === "not_found") {
          raiseNote(`Folder not found: ${path}`, {
            label: "Remove from recents",
            run: () => void files.removeRecent("folder", path).then(refreshRecents).catch(ignore),
          });
        }
      }
    },
    [files, fetchTree, makeRootCurrent, openDocument, refreshRecents, rememberRecent, raiseNote],
  );

  const openFolderDialog = useCallback(async () => {
    const path = await files.pickFolder();
    if (path) await openPath(path, "folder");
  }, [files, openPath]);

  const openFileDialog = useCallback(async () => {
    const path = await files.pickFile();
    if (path) await openPath(path, "doc");
  }, [files, openPath]);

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

  useTreeWatch(root, host, prefs, fetchTree, raiseNote);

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
    view,
    viewState,
    raiseNote,
    openDocument,
    openPath,
    openFolderDialog,
    openFileDialog,
    closeFolder,
    reloadDocument: view.reload,
    back: view.back,
    forward: view.forward,
    first: view.first,
    last: view.last,
    canBack: canBack(history),
    canForward: canForward(history),
    toggleOutline: () => setOutlineVisible((v) => !v),
    setSettingsOpen,
  };
}
