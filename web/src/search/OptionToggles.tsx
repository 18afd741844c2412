// Match case, whole word and regular expression: three pressed-or-not
// buttons beside a search field, also toggled by Alt+C, Alt+W and Alt+R
// while the focus is in that search.
import type { KeyboardEvent } from "react";
import { OPTION_KEYS, optionForKey, type SearchOptions } from "./searchOptions";

interface Props {
  options: SearchOptions;
  onChange(next: SearchOptions): void;
}

export function OptionToggles({ options, onChange }: Props) {
  return (
    <span className="pm-searchopts" role="group" aria-label="Search options">
      {OPTION_KEYS.map(({ option, key, label, sign }) => (
        <button
          key={option}
          type="button"
          className={options[option] ? "pm-searchopt is-on" : "pm-searchopt"}
          aria-pressed={options[option]}
          aria-label={label}
          title={`${label} (Alt+${key.toUpperCase()})`}
          // The field keeps the focus, so typing goes on after a click.
          onMouseDown={(e) => e.preventDefault()}
          onClick={() => onChange({ ...options, [option]: !options[option] })}
        >
          {sign}
        </button>
      ))}
    </span>
  );
}

/** Handles Alt+C / Alt+W / Alt+R; true when the key was one of them. */
export function toggleByKey(e: KeyboardEvent, options: SearchOptions, onChange: (next: SearchOptions) => void): boolean {
  const option = optionForKey(e);
  if (!option) return false;
  e.preventDefault();
  e.stopPropagation();
  onChange({ ...options, [option]: !options[option] });
  return true;
}
