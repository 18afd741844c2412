export function ChangedBanner({ onReload, onDismiss }: { onReload: () => void; onDismiss: () => void }) {
  return (
    <div className="pm-changed" role="status">
      <span className="pm-changed__text">This file changed on disk.</span>
      <button type="button" className="pm-btn pm-btn--primary" onClick={onReload}>
        Reload
      </button>
      <button type="button" className="pm-btn" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}
