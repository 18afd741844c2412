// A very large document would hold the page still for as long as the
// renderer takes over all of it. Above a size, it is cut at safe block
// boundaries and rendered a slice at a time, each after the page had a turn
// to paint and answer input; below it, the document renders whole.
import { memo, useEffect, useMemo, useState } from "react";
import { MarkdownView, splitBlocks } from "../../renderer";

/** Larger documents render in slices. */
export const SLICED_ABOVE = 1024 * 1024;
/** About what the renderer does in well under a second on a slow machine. */
export const SLICE_SIZE = 128 * 1024;

const Slice = memo(function Slice({ text, line }: { text: string; line: number }) {
  return <MarkdownView source={text} sourceLineOffset={line} />;
});

export function SlicedMarkdown({ source }: { source: string }) {
  const slices = useMemo(
    () => (source.length > SLICED_ABOVE ? splitBlocks(source, SLICE_SIZE) : [{ text: source, line: 0 }]),
    [source],
  );
  const [shown, setShown] = useState(1);

  useEffect(() => {
    if (shown >= slices.length) return;
    // A task, not a microtask: the slice before is painted first.
    const next = setTimeout(() => setShown((n) => n + 1), 0);
    return () => clearTimeout(next);
  }, [shown, slices]);

  return (
    <>
      {slices.slice(0, shown).map((s, i) => (
        <Slice key={i} text={s.text} line={s.line} />
      ))}
    </>
  );
}
