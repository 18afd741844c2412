// What a click on a link does: a web address goes to the page's confirmation
// and the browser, an in-page fragment is left to the web view, and anything
// else to the page's own link handling (documents, the out-of-folder rules).
// The renderer never navigates the page itself.
import { useCallback, useRef } from "react";
import { defaultUrlTransform } from "react-markdown";
import { useReader, type ReaderContextValue } from "./context";

const WEB_LINK = /^https?:\/\//i;

type LinkHandlers = Pick<ReaderContextValue, "openExternal" | "onLink">;

/** Follows `href`; false for a fragment, whose click the web view should carry out. */
export function followLink(href: string, { openExternal, onLink }: LinkHandlers): boolean {
  if (href.startsWith("#")) return false;
  if (WEB_LINK.test(href)) openExternal(href);
  else onLink(href);
  return true;
}

/**
 * A follower for the links the diagram and chart engines draw. Their targets
 * did not pass the markdown library's URL filter, so they pass it here: a
 * scheme outside its list reaches the page as the empty target, as a
 * markdown link's would. Stable across renders, so that handing it to an
 * engine redraws nothing.
 */
export function useEngineLinks(): (href: string) => boolean {
  const { openExternal, onLink } = useReader();
  const handlers = useRef<LinkHandlers>({ openExternal, onLink });
  handlers.current = { openExternal, onLink };
  return useCallback((href: string) => followLink(defaultUrlTransform(href.trim()), handlers.current), []);
}
