// Follows the shown document on disk. The host's document watcher reports the
// document's name changing in its folder (written, replaced, renamed away,
// created again) but not its removal, which shows only in the folder's
// listing. Every sign is checked against the disk, so that the banner says
// what is true now.
import type { FileAccess } from "../files/fileAccess";
import type { HostCalls } from "../host/hostCalls";

export type Banner = "changed" | "removed" | null;

export interface OnDisk {
  /** The folder's listing changed: the document may have gone, or come back. */
  recheck(): void;
  stop(): void;
}

const isGone = (e: unknown) => e instanceof Error && e.message === "not_found";

/**
 * `wasShown` tells whether the window has shown the document's text before
 * (in an earlier visit, say): only a document that was there can have been
 * removed; one that never existed has its "not_found" box and nothing more.
 */
export function followOnDisk(
  doc: string,
  host: HostCalls,
  files: FileAccess,
  show: (banner: Banner) => void,
  wasShown: () => boolean = () => false,
): OnDisk {
  let stopped = false;
  // When watch_doc fails the host keeps its previous watcher, whose reports
  // concern a document no longer shown: reports count only once this
  // document's own watch is in place.
  let watching = false;
  let missing = false;
  let seen = false;

  const check = (changed: boolean) => {
    files.stat(doc).then(
      () => {
        if (stopped) return;
        seen = true;
        if (missing) {
          // Back again: offer the new text, and watch it afresh.
          missing = false;
          show("changed");
          watch();
        } else if (changed) {
          show("changed");
        }
      },
      (e: unknown) => {
        if (stopped || !isGone(e) || missing || !(seen || wasShown())) return;
        missing = true;
        show("removed");
      },
    );
  };

  const watch = () => {
    watching = false;
    host.watchDoc(doc).then(
      () => void (watching = !stopped),
      () => !stopped && check(false),
    );
  };

  const off = host.onDocChanged(() => {
    if (watching && !stopped) check(true);
  });
  watch();
  check(false);

  return {
    recheck: () => void (stopped || check(false)),
    stop: () => {
      stopped = true;
      off();
    },
  };
}
