import type { Banner } from "./onDisk";

interface Props {
  banner: Exclude<Banner, null>;
  onReload: () => void;
  onDismiss: () => void;
}

// A removed file has nothing to reload; Reload comes back with the file.
export function ChangedBanner({ banner, onReload, onDismiss }: Props) {
  return (
    <div className="pm-changed" role="status">
      <span className="pm-changed__text">{banner === "removed" ? "This file was removed from disk." : "This file changed on disk."}</span>
      {banner === "changed" && (
        <button type="button" className="pm-btn pm-btn--primary" onClick={onReload}>
          Reload
        </button>
      )}
      <button type="button" className="pm-btn" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}
