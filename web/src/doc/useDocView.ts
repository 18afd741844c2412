// Binds one DocController to the window: the preferences' text zoom, the
// host's change events for the open document, and files dropped on the window.
import { useEffect, useState, useSyncExternalStore } from "react";
import type { PrefsStore } from "../prefs/store";
import { DocController, type DocDeps, type DocState } from "./controller";

export function useDocView(deps: DocDeps, prefs: PrefsStore): [DocController, DocState] {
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
  useEffect(() => {
    if (!host || !doc) return;
    const off = host.onDocChanged(view.showBanner);
    host.watchDoc(doc).catch(() => {});
    return off;
  }, [host, doc, view]);

  return [view, state];
}
