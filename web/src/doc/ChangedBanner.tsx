import type { Banner } from "./onDisk";

interface Props {
  banner: Exclude<Banner, null>;
  /** Answered with Reload: unseen and out of reach, though it keeps its room until the reloaded text is painted. */
  leaving?: boolean;
  onReload: () => void;
  onDismiss: () => void;
}

// A removed file has nothing to reload; Reload comes back with the file.
export function ChangedBanner({ banner, leaving = false, onReload, onDismiss }: Props) {
  // Leaving, it keeps its content, so that its room stays the same to the pixel.
  return (
    <div className={leaving ? "pm-changed is-leaving" : "pm-changed"} role={leaving ? undefined : "status"} aria-hidden={leaving || undefined}>
      <span className="pm-changed__text">{banner === "removed" ? "This file was removed from disk." : "This file changed on disk."}</span>
      {banner === "changed" && (
        <button type="button" className="pm-btn pm-btn--primary" onClick={onReload} disabled={leaving}>
          Reload
        </button>
      )}
      <button type="button" className="pm-btn" onClick={onDismiss} disabled={leaving}>
        Dismiss
      </button>
    </div>
  );
}
