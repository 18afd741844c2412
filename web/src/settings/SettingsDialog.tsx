import { Modal } from "../ui/Modal";
import { MEDIA_WIDTHS, READING_FONTS, UI_SCALES, percent, type Prefs } from "../prefs/prefs";
import type { PrefsStore } from "../prefs/store";
import { PrintSettings } from "../print/PrintSettings";

interface Props {
  prefs: Prefs;
  store: PrefsStore;
  onClose: () => void;
}

// A stored value outside the offered choices still shows, as itself, rather
// than the select silently claiming another value.
function withCurrent<T>(choices: readonly T[], value: T): readonly T[] {
  return choices.includes(value) ? choices : [...choices, value];
}

export function SettingsDialog({ prefs, store, onClose }: Props) {

  const media = withCurrent<number>(MEDIA_WIDTHS, prefs.mediaMax);
  const scales = withCurrent<number>(UI_SCALES, prefs.uiScale);

  return (
    <Modal
      label="Settings"
      title="Settings"
      closeLabel="Close settings"
      onClose={onClose}
      initialFocus={(card) => card?.querySelector<HTMLElement>("select")}
    >
      <section className="pm-settings__section">
        {/* Named as written: the style shows headings in capitals, and so would a screen reader. */}
        <h3 className="pm-settings__heading" aria-label="Display">
          Display
        </h3>
        <label className="pm-settings__row">
          <span className="pm-settings__label">Max graphic width</span>
          <select value={prefs.mediaMax} onChange={(e) => store.setMediaMax(Number(e.target.value))}>
            {media.map((n) => (
              <option key={n} value={n}>
                {n === 0 ? "Full" : `${n}px`}
              </option>
            ))}
          </select>
        </label>
        <label className="pm-settings__row">
          <span className="pm-settings__label">Reading font</span>
          <select value={prefs.readingFont} onChange={(e) => store.update({ readingFont: e.target.value as Prefs["readingFont"] })}>
            {READING_FONTS.map((f) => (
              <option key={f.id} value={f.id}>
                {f.label}
              </option>
            ))}
          </select>
        </label>
        <label className="pm-settings__row">
          <span className="pm-settings__label">
            UI scale
            <small className="pm-settings__sub">enlarges the whole interface — nav, toolbar, menus</small>
          </span>
          <select value={prefs.uiScale} onChange={(e) => store.update({ uiScale: Number(e.target.value) })}>
            {scales.map((s) => (
              <option key={s} value={s}>
                {percent(s)}
              </option>
            ))}
          </select>
        </label>
        <p className="pm-settings__hint">
          <b>UI scale</b> enlarges the whole interface for readability; the toolbar zoom (Ctrl/Cmd +/− or Ctrl+wheel) scales just
          the document on top of it. Theme is the toolbar toggle.
        </p>
      </section>
      <section className="pm-settings__section">
        <h3 className="pm-settings__heading" aria-label="Printing">
          Printing
        </h3>
        <PrintSettings
          prefs={prefs}
          update={(partial) => store.update(partial)}
          rowClass="pm-settings__row"
          labelClass="pm-settings__label"
        />
        <p className="pm-settings__hint">
          For the print window and File → Export as PDF…; page numbers, the running head and the outline are added to
          exported PDFs.
        </p>
      </section>
      <section className="pm-settings__section pm-settings__section--later">
        <h3 className="pm-settings__heading" aria-label="AI review · coming next phase">
          AI review · coming next phase
        </h3>
        <p className="pm-settings__hint">Model, provider and review preferences for the future reviewer will live here.</p>
      </section>
    </Modal>
  );
}
