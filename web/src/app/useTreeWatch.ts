// Keeps the tree current: host change events (debounced) while a root is
// open, and a fresh listing when the data-files switch flips. The host's word
// that folders are left unwatched becomes a note.
import { useEffect, useRef } from "react";
import type { HostCalls } from "../host/hostCalls";
import type { PrefsStore } from "../prefs/store";

export const TREE_DEBOUNCE_MS = 350;
const ignore = () => {};

export function useTreeWatch(
  root: string | null,
  host: HostCalls | null,
  prefs: PrefsStore,
  fetchTree: () => Promise<unknown>,
  raiseNote: (text: string) => void,
) {
  const fetchRef = useRef(fetchTree);
  fetchRef.current = fetchTree;

  useEffect(() => {
    if (!host || root === null) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const off = host.onTreeChanged(() => {
      clearTimeout(timer);
      timer = setTimeout(() => fetchRef.current().catch(ignore), TREE_DEBOUNCE_MS);
    });
    const offLimit = host.onWatchLimit((note) => raiseNote(note));
    host.watchRoot().catch(ignore);
    return () => {
      off();
      offLimit();
      clearTimeout(timer);
    };
  }, [root, host, raiseNote]);

  const rootRef = useRef(root);
  rootRef.current = root;
  useEffect(() => {
    let shown = prefs.get().navShowData;
    return prefs.subscribe(() => {
      const now = prefs.get().navShowData;
      if (now === shown) return;
      shown = now;
      if (rootRef.current !== null) fetchRef.current().catch(ignore);
    });
  }, [prefs]);
}
