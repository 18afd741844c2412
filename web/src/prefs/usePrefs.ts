import { createContext, useContext, useSyncExternalStore } from "react";
import type { Prefs } from "./prefs";
import type { PrefsStore } from "./store";

export const PrefsContext = createContext<PrefsStore | null>(null);

export function usePrefsStore(): PrefsStore {
  const store = useContext(PrefsContext);
  if (!store) throw new Error("usePrefsStore needs a PrefsContext provider");
  return store;
}

export function usePrefs(): Prefs {
  const store = usePrefsStore();
  return useSyncExternalStore(store.subscribe, store.get);
}
