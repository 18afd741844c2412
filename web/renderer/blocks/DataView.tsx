import { useMemo, useState } from "react";
import { CodeBlock } from "./CodeBlock";
import { BlockBox, type FencedBlockProps } from "./Block";
import { dataEngine, useEngine } from "../engines";
import {
  PRETTY_DEPTH_LIMIT,
  detectDataFormat,
  mayHoldComments,
  needsDataEngine,
  parseData,
  prettyData,
  type DataFormat,
  type ParseResult,
  type Pretty,
} from "../dataFormat";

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
  // YAML and TOML show as supplied until their engine has come (a page's
  // first one fetches it); the view is busy meanwhile.
  const wantsEngine = needsDataEngine(format);
  const { engine, failed } = useEngine(dataEngine, wantsEngine);
  const waiting = wantsEngine && engine === null;
  const read = useMemo<{ parsed: ParseResult; pretty: Pretty } | null>(() => {
    if (waiting && !failed) return null;
    // An engine that could not be fetched leaves the text unparsed, said as any failed parse is.
    const parsed: ParseResult = waiting ? { ok: false, error: "The YAML and TOML reader could not be loaded." } : parseData(text, format, engine);
    return { parsed, pretty: prettyData(text, format, parsed, engine) };
  }, [text, format, engine, waiting, failed]);

  // Too deep for the pretty form: the text as supplied, and a note that says why.
  const prettyText = read?.pretty.text ?? null;
  const shown = raw || !read?.parsed.ok || prettyText === null ? text : prettyText;
  const lines = lineCount(shown);
  const clippable = embedded && lines > CLIP_LINES;
  const clipped = clippable && !expanded;

  return (
    <BlockBox className="pm-dataview" busy={read === null}>
      <div className="pm-dataview__bar">
        <span className="pm-dataview__fmt">{format.toUpperCase()}</span>
        {read === null ? null : read.pretty.tooDeep ? (
          <span className="pm-dataview__note" title={`Nested more than ${PRETTY_DEPTH_LIMIT} levels deep`}>
            too deeply nested to pretty-print — showing raw
          </span>
        ) : read.parsed.ok ? (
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
          <span className="pm-dataview__err" title={read.parsed.error}>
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
