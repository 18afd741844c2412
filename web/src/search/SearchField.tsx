// A search panel's field: the text box and, beside it, the option toggles
// that Alt+C, Alt+W and Alt+R reach while the focus is in it.
import type { KeyboardEvent, RefObject } from "react";
import { OptionToggles } from "./OptionToggles";
import type { SearchOptions } from "./searchOptions";

interface Props {
  inputRef: RefObject<HTMLInputElement>;
  className: string;
  placeholder: string;
  label: string;
  query: string;
  onQuery(query: string): void;
  onKeyDown?(e: KeyboardEvent<HTMLInputElement>): void;
  options: SearchOptions;
  onOptions(next: SearchOptions): void;
}

export function SearchField({ inputRef, className, placeholder, label, query, onQuery, onKeyDown, options, onOptions }: Props) {
  return (
    <>
      <input
        ref={inputRef}
        className={className}
        type="text"
        placeholder={placeholder}
        aria-label={label}
        value={query}
        onChange={(e) => onQuery(e.target.value)}
        onKeyDown={onKeyDown}
        spellCheck={false}
      />
      <OptionToggles options={options} onChange={onOptions} />
    </>
  );
}
