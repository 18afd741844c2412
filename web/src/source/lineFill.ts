// Writes one element per source line into the source pane's code element.
// A 2 MB file has some 40,000 lines, and the engine lays a line out in about
// a tenth of a millisecond: written in one go they would hold the page for
// seconds, and even a few milliseconds' worth of lines written at once
// costs a long frame. So the first slice writes a screen's worth of lines,
// and each later slice, one a frame, writes no more than the engine lays
// out well within that frame.

import { afterNextPaint } from "../../renderer/scheduling";

export const LINE_CLASS = "pm-source__line";
export const CHUNK_CLASS = "pm-source__chunk";
/** Lines per block: a changed line then lays out its own block, not the whole file. */
export const CHUNK_LINES = 256;
/** Time one slice may take before it yields to the page. */
export const SLICE_MS = 6;
/** Lines the first slice writes: more than a screen holds at the smallest text size. */
export const FIRST_LINES = 200;
/** Lines a later slice writes (lines already showing the right text cost nothing). */
export const LINES_PER_SLICE = CHUNK_LINES;
const CHECK_EVERY = 64;

/** The text split at each line feed; a carriage return stays in its line. */
export const sourceLines = (text: string): string[] => text.split("\n");

export interface LineFill {
  /** The line elements written so far, in line order. */
  readonly elements: readonly HTMLElement[];
  cancel(): void;
}

function lineElement(doc: Document, number: number, text: string): HTMLElement {
  const el = doc.createElement("span");
  el.className = LINE_CLASS;
  el.setAttribute("data-line", String(number));
  el.textContent = text;
  return el;
}

function chunkElement(doc: Document): HTMLElement {
  const el = doc.createElement("span");
  el.className = CHUNK_CLASS;
  return el;
}

/**
 * Fills `code` with the lines of `text`, CHUNK_LINES to a block. Line
 * elements already there are kept and rewritten only where their text
 * differs, so a reload of a long file leaves the pane's height, and with it
 * its scroll offset, in place. `done` runs once every line is on the page.
 */
export function fillLines(code: HTMLElement, text: string, done: () => void, now = () => performance.now()): LineFill {
  const lines = sourceLines(text);
  const doc = code.ownerDocument;
  const chunks = [...code.children].filter((el): el is HTMLElement => el.classList.contains(CHUNK_CLASS));
  const elements = [...code.querySelectorAll<HTMLElement>(`.${LINE_CLASS}`)];
  // Surplus lines of the old text go at once: the tail would otherwise
  // show text that is no longer in the file.
  for (const el of elements.splice(lines.length)) el.remove();
  for (const el of chunks.splice(Math.ceil(lines.length / CHUNK_LINES))) el.remove();
  let next = 0;
  let cancelLater: (() => void) | null = null;

  const slice = (most: number) => {
    cancelLater = null;
    const deadline = now() + SLICE_MS;
    const added = doc.createDocumentFragment();
    let written = 0;
    for (; next < lines.length; next++) {
      const want = lines[next] + "\n";
      const el = elements[next];
      if (el) {
        if (el.textContent !== want) {
          el.textContent = want;
          written++;
        }
      } else {
        const index = Math.floor(next / CHUNK_LINES);
        if (!chunks[index]) added.appendChild((chunks[index] = chunkElement(doc)));
        chunks[index].appendChild((elements[next] = lineElement(doc, next + 1, want)));
        written++;
      }
      if (written >= most || (next % CHECK_EVERY === CHECK_EVERY - 1 && now() >= deadline)) {
        next++;
        break;
      }
    }
    code.appendChild(added);
    if (next < lines.length) later();
    else done();
  };
  // The next slice comes after the next frame, which lays out this one's lines.
  const later = () => {
    cancelLater = afterNextPaint(() => slice(LINES_PER_SLICE), doc.defaultView);
  };
  slice(FIRST_LINES);

  return {
    elements,
    cancel() {
      cancelLater?.();
      cancelLater = null;
    },
  };
}
