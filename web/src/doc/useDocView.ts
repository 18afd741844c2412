// Binds one DocController to the window: the preferences' text zoom, the
// open document on disk, and files dropped on the window.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import type { TreeNode } from "../host/protocol";
import type { PrefsStore } from "../prefs/store";
import { DocController, type DocDeps, type DocState } from "./controller";
import { followOnDisk, type OnDisk } from "./onDisk";

export function useDocView(deps: DocDeps, prefs: PrefsStore, tree: TreeNode | null): [DocController, DocState] {
  const [view] = useState(() => new DocController(deps));
  view.deps = deps;
  const state = useSyncExternalStore(view.subscribe, view.getState);
  const { host } = deps;

  // Record before each step, restore once the new scale is on the page; the
  // store applies the scale before it tells its subscribers.
  useEffect(() => {
    let scale = prefs.get().textScale;
    const offRecord = prefs.onBeforeTextZoom(view.recordZoom);
    const offChange = prefs.subscribe(() => {
      const next = prefs.get().textScale;
      if (next === scale) return;
      scale = next;
      view.restoreZoom();
    });
    return () => {
      offRecord();
      offChange();
    };
  }, [prefs, view]);

  useEffect(() => host?.onFileDrop(view.dropped), [host, view]);

  const doc = view.doc;
  const onDisk = useRef<OnDisk | null>(null);
  useEffect(() => {
    if (!host || !doc) return;
    const follow = followOnDisk(doc, host, deps.files, view.showBanner, () => view.wasShown(doc));
    onDisk.current = follow;
    return () => {
      follow.stop();
      onDisk.current = null;
    };
  }, [host, doc, view, deps.files]);
  // Each listing the window's state fetched may be the only sign of a removal.
  useEffect(() => onDisk.current?.recheck(), [tree]);

  return [view, state];
}
