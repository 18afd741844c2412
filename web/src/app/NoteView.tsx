import type { Note } from "./useNotes";

/** The current note, with the button of its offer when it makes one. */
export function NoteView({ note, className }: { note: Note; className: string }) {
  return (
    <span className={className} role="status">
      {note.text}
      {note.action && (
        <button type="button" className="pm-btn pm-note__action" onClick={note.action.run}>
          {note.action.label}
        </button>
      )}
    </span>
  );
}
