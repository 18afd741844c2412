// Asks before a link leaves the folder this window is confined to.
import { useRef } from "react";
import { Modal } from "../ui/Modal";
import type { OutsideLink } from "./linkRouter";

interface Props {
  link: OutsideLink;
  onTarget: () => void;
  onHigher: () => void;
  onCancel: () => void;
}

export function OutsideDialog({ link, onTarget, onHigher, onCancel }: Props) {
  const primary = useRef<HTMLButtonElement>(null);

  return (
    <Modal
      label="Link outside folder"
      title="This link is outside the open folder"
      closeLabel="Close without opening"
      cardClass="pm-jaildlg"
      onClose={onCancel}
      initialFocus={() => primary.current}
    >
      <div className="pm-jaildlg__body">
        <p>
          <code className="pm-jaildlg__href">{link.href}</code> resolves outside the folder this window is confined to,
          so it can't open here. Open it in a new window?
        </p>
        <dl className="pm-jaildlg__paths">
          <dt>Target</dt>
          <dd>
            <code>{link.targetAbs}</code>
          </dd>
          <dt>Higher folder</dt>
          <dd>
            <code>{link.higherAbs}</code>
          </dd>
        </dl>
      </div>
      <div className="pm-jaildlg__actions">
        <button type="button" className="pm-btn pm-btn--primary" ref={primary} onClick={onTarget}>
          Open target in a new window
        </button>
        {/* Nothing to open when the target shares no folder with the root. */}
        <button type="button" className="pm-btn" onClick={onHigher} disabled={!link.higherAbs}>
          Open a higher folder in a new window
        </button>
        <button type="button" className="pm-btn" onClick={onCancel}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}
