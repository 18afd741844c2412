// A document's text read in parts: the start of a long file can be shown
// while the rest crosses the bridge, which carries some 25 MB a second.
// The parts are joined once, at the end, so the page holds the text once
// (and its parts until then), never a growing chain of copies.
import type { TextPart } from "../host/protocol";

/** The first part: enough for the first screens of any document. */
export const FIRST_PART_BYTES = 256 * 1024;
/** Each later part: what one answer costs the page's thread stays short. */
export const PART_BYTES = 2 * 1024 * 1024;
/** Reads begun afresh because the file changed between parts, before one whole read settles it. */
const RESTARTS = 3;

export interface TextStart {
  /** The text from the start; the whole text when `whole`. */
  text: string;
  whole: boolean;
  /** The file's size in bytes, as the first part found it. */
  size: number;
}

export interface TextInParts {
  /** The start of the text, as soon as it is in. */
  first: Promise<TextStart>;
  /** The whole text, of one version of the file. */
  whole: Promise<string>;
}

export type ReadPart = (offset: number, length: number) => Promise<TextPart>;

/**
 * Reads the text part by part. A part that finds the file of another size
 * or time than the first did (or fails after the first) begins the read
 * afresh; should the file keep changing, one whole read answers.
 */
export function readInParts(readPart: ReadPart, readWhole: () => Promise<string>): TextInParts {
  let started: (start: TextStart) => void = () => {};
  let failedFirst: (e: unknown) => void = () => {};
  const first = new Promise<TextStart>((resolve, reject) => {
    started = resolve;
    failedFirst = reject;
  });
  const once = async (announce: boolean): Promise<string | null> => {
    const head = await readPart(0, FIRST_PART_BYTES);
    const whole = head.next >= head.size || head.text === "";
    if (announce) started({ text: head.text, whole, size: head.size });
    if (whole) return head.text;
    const parts = [head.text];
    let at = head.next;
    while (at < head.size) {
      let part: TextPart;
      try {
        part = await readPart(at, PART_BYTES);
      } catch {
        return null;
      }
      if (part.size !== head.size || part.modifiedMs !== head.modifiedMs) return null;
      if (part.next <= at) break;
      parts.push(part.text);
      at = part.next;
    }
    return parts.join("");
  };
  const whole = (async () => {
    for (let attempt = 0; attempt <= RESTARTS; attempt++) {
      const text = await once(attempt === 0).catch((e: unknown) => {
        if (attempt === 0) failedFirst(e);
        throw e;
      });
      if (text !== null) return text;
    }
    return readWhole();
  })();
  // Whoever waits only for the whole text still hears a failure there.
  first.catch(() => {});
  return { first, whole };
}

/** The read in parts where the gateway has it, else the whole read as its only part. */
export function textInParts(files: { readText(rel: string): Promise<string>; readTextInParts?(rel: string): TextInParts }, rel: string): TextInParts {
  if (files.readTextInParts) return files.readTextInParts(rel);
  const whole = files.readText(rel);
  return { first: whole.then((text) => ({ text, whole: true, size: text.length })), whole };
}
