// A very large document would hold the page still for as long as the
// renderer takes over all of it, and laid out whole it asks more of the web
// view than it can give (tens of megabytes of text make gigabytes of page).
// Above a size, it is cut at safe block boundaries and rendered a slice at a
// time: the first at once, each next one, after the page had a turn to paint
// and answer input, while the end of what is shown is less than two screens
// below the reading area. Below the size, the document renders whole.
import { memo, useEffect, useRef, useState } from "react";
import { MarkdownView, splitBlocks } from "../../renderer";

/** Larger documents render in slices. */
export const SLICED_ABOVE = 1024 * 1024;
/** What the renderer does in well under a second on a slow, busy machine. */
export const SLICE_SIZE = 32 * 1024;
/** How far below the reading area the next slice is already rendered. */
const AHEAD = "0px 0px 200% 0px";

export interface Slice {
  text: string;
  /** Line of the whole text where the slice starts (0-based). */
  line: number;
  /** Offset and line where the next slice starts. */
  end: number;
  endLine: number;
}

/**
 * The slice of `source` that starts at `start` (the start of the text or
 * the end of an earlier slice), cut where splitBlocks cuts the whole text.
 * Only a window of lines after `start` is scanned, doubled until it holds a
 * cut, so taking every slice costs one pass over the text in total rather
 * than one huge pass before the first.
 */
export function nextSlice(source: string, start: number, line: number, size = SLICE_SIZE): Slice {
  for (let span = 2 * size; ; span *= 2) {
    // Whole lines only: a cut depends on the line it falls on.
    const cut = start + span >= source.length ? source.length : source.lastIndexOf("\n", start + span - 1) + 1;
    if (cut <= start) continue;
    const pieces = splitBlocks(source.slice(start, cut), size);
    if (pieces.length > 1) {
      return { text: pieces[0].text, line, end: start + pieces[1].offset, endLine: line + pieces[1].line };
    }
    if (cut === source.length) return { text: pieces[0].text, line, end: cut, endLine: line };
  }
}

const SliceView = memo(function SliceView({ text, line }: { text: string; line: number }) {
  return <MarkdownView source={text} sourceLineOffset={line} />;
});

/** The nearest ancestor that scrolls, which the reader reads in. */
function scrollingAncestor(el: Element): Element | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const overflow = getComputedStyle(p).overflowY;
    if (overflow === "auto" || overflow === "scroll") return p;
  }
  return null;
}

function Sliced({ source }: { source: string }) {
  const [slices, setSlices] = useState<Slice[]>(() => [nextSlice(source, 0, 0)]);
  // Without a way to watch the reading area, every slice is rendered in turn.
  const [near, setNear] = useState(true);
  const endMarker = useRef<HTMLDivElement>(null);
  const last = slices[slices.length - 1];
  const done = last.end >= source.length;

  useEffect(() => {
    const marker = endMarker.current;
    if (!marker || typeof IntersectionObserver !== "function") return;
    const observer = new IntersectionObserver((entries) => setNear(entries[entries.length - 1].isIntersecting), {
      root: scrollingAncestor(marker),
      rootMargin: AHEAD,
    });
    observer.observe(marker);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (!near || done) return;
    // A task, not a microtask: the slice before is painted first.
    const next = setTimeout(() => setSlices((s) => [...s, nextSlice(source, last.end, last.endLine)]), 0);
    return () => clearTimeout(next);
  }, [near, done, last, source]);

  return (
    <>
      {slices.map((s) => (
        <SliceView key={s.line} text={s.text} line={s.line} />
      ))}
      <div ref={endMarker} aria-hidden="true" />
    </>
  );
}

export function SlicedMarkdown({ source }: { source: string }) {
  return source.length > SLICED_ABOVE ? <Sliced source={source} /> : <MarkdownView source={source} />;
}
