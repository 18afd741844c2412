// The print settings, the same in the print window's bar and in Settings:
// paper, margins, and what the exported PDF adds to the pages.
import { printPaper, type Prefs } from "../prefs/prefs";

interface Props {
  prefs: Prefs;
  update: (partial: Partial<Prefs>) => void;
  /** The class of each setting's row. */
  rowClass: string;
  labelClass: string;
}

export function PrintSettings({ prefs, update, rowClass, labelClass }: Props) {
  const paper = printPaper(prefs, navigator.language);
  const toggle = (key: "printPageNumbers" | "printRunningHead" | "printOutline", label: string) => (
    <label className={rowClass}>
      <span className={labelClass}>{label}</span>
      <input type="checkbox" checked={prefs[key] !== false} onChange={(e) => update({ [key]: e.target.checked })} />
    </label>
  );
  return (
    <>
      <label className={rowClass}>
        <span className={labelClass}>Paper</span>
        <select value={paper} onChange={(e) => update({ printPaper: e.target.value as Prefs["printPaper"] })}>
          <option value="a4">A4</option>
          <option value="letter">Letter</option>
        </select>
      </label>
      <label className={rowClass}>
        <span className={labelClass}>Margins</span>
        <select
          value={prefs.printMargins === "narrow" ? "narrow" : "normal"}
          onChange={(e) => update({ printMargins: e.target.value as Prefs["printMargins"] })}
        >
          <option value="normal">Normal</option>
          <option value="narrow">Narrow</option>
        </select>
      </label>
      {toggle("printPageNumbers", "Page numbers")}
      {toggle("printRunningHead", "Running head")}
      {toggle("printOutline", "Outline")}
    </>
  );
}
