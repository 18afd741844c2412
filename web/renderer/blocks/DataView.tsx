import { useMemo, useState } from "react";
import { CodeBlock } from "./CodeBlock";
import { BlockBox, type FencedBlockProps } from "./Block";
import { PRETTY_DEPTH_LIMIT, detectDataFormat, mayHoldComments, parseData, prettyData, type DataFormat } from "../dataFormat";

export const CLIP_LINES = 28;

export function lineCount(text: string): number {
  return text.replace(/\n+$/, "").split("\n").length;
}

export interface DataViewProps {
  text: string;
  format: DataFormat;
  embedded?: boolean;
}

export function DataView({ text, format, embedded = false }: DataViewProps) {
  // Text that may hold comments opens raw, where the comments are.
  const [raw, setRaw] = useState(() => mayHoldComments(text, format));
  const [expanded, setExpanded] = useState(false);
  // A changed block starts over clipped, even when React keeps the instance.
  const [inputs, setInputs] = useState({ text, format });
  if (inputs.text !== text || inputs.format !== format) {
    setInputs({ text, format });
    setRaw(mayHoldComments(text, format));
    setExpanded(false);
  }
  const parsed = useMemo(() => parseData(text, format), [text, format]);
  const pretty = useMemo(() => prettyData(text, format, parsed), [text, format, parsed]);

  // Too deep for the pretty form: the text as supplied, and a note that says why.
  const prettyText = pretty.text;
  const shown = raw || !parsed.ok || prettyText === null ? text : prettyText;
  const lines = lineCount(shown);
  const clippable = embedded && lines > CLIP_LINES;
  const clipped = clippable && !expanded;

  return (
    <BlockBox className="pm-dataview">
      <div className="pm-dataview__bar">
        <span className="pm-dataview__fmt">{format.toUpperCase()}</span>
        {pretty.tooDeep ? (
          <span className="pm-dataview__note" title={`Nested more than ${PRETTY_DEPTH_LIMIT} levels deep`}>
            too deeply nested to pretty-print — showing raw
          </span>
        ) : parsed.ok ? (
          <div className="pm-dataview__toggle" role="group" aria-label="Data view">
            <button
              type="button"
              className={raw ? "pm-dataview__tab" : "pm-dataview__tab is-on"}
              aria-pressed={!raw}
              title="Pretty-printed in the native format"
              onClick={() => setRaw(false)}
            >
              Pretty
            </button>
            <button
              type="button"
              className={raw ? "pm-dataview__tab is-on" : "pm-dataview__tab"}
              aria-pressed={raw}
              title="Exactly as supplied"
              onClick={() => setRaw(true)}
            >
              Raw
            </button>
          </div>
        ) : (
          <span className="pm-dataview__err" title={parsed.error}>
            couldn't parse — showing raw
          </span>
        )}
      </div>
      <div className={clipped ? "pm-dataview__body is-clipped" : "pm-dataview__body"}>
        {/* The bar above names the format; the frame does not say it again. */}
        <CodeBlock lang={format} code={shown} showLang={false} />
      </div>
      {clippable && (
        <button
          type="button"
          className="pm-dataview__more"
          aria-expanded={expanded}
          onClick={() => setExpanded((e) => !e)}
        >
          {expanded ? "Show less" : `Show more — ${lines} lines`}
        </button>
      )}
    </BlockBox>
  );
}

/** Whether a fence holds data: a data language in any case, or JSON with no language. */
export const isDataFence = (lang: string | null, text: string) => detectDataFormat(lang, text) !== null;

/** A data fence: the data view, clipped when long. */
export function DataBlock({ lang, text }: FencedBlockProps) {
  const format = useMemo(() => detectDataFormat(lang, text), [lang, text]);
  return format ? <DataView text={text} format={format} embedded /> : <CodeBlock lang={lang} code={text} />;
}
