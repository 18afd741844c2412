// The list of every shortcut the window answers (Ctrl+? or F1).
import { Modal } from "../ui/Modal";
import { SHORTCUT_GROUPS } from "./shortcutList";

export function ShortcutsDialog({ onClose }: { onClose: () => void }) {
  return (
    <Modal
      label="Keyboard shortcuts"
      title="Keyboard shortcuts"
      closeLabel="Close keyboard shortcuts"
      cardClass="pm-keys"
      onClose={onClose}
      initialFocus={(card) => card?.querySelector<HTMLElement>("button")}
    >
      {SHORTCUT_GROUPS.map((group) => (
        <section className="pm-settings__section" key={group.heading}>
          <h3 className="pm-settings__heading" aria-label={group.heading}>
            {group.heading}
          </h3>
          <dl className="pm-keys__list">
            {group.shortcuts.map((s) => (
              <div className="pm-keys__row" key={s.keys}>
                <dt>
                  <kbd className="pm-keys__keys">{s.keys}</kbd>
                </dt>
                <dd>{s.action}</dd>
              </div>
            ))}
          </dl>
        </section>
      ))}
    </Modal>
  );
}
