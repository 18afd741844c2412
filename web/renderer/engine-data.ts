// The YAML and TOML readers and writers a data view needs; JSON needs none.
import { load, parseEvents, eventsToAst, present, visit, CORE_SCHEMA } from "js-yaml";
import { parse, stringify } from "smol-toml";

export const parseYaml = (text: string): unknown => load(text);

/**
 * YAML re-laid out in block style from its syntax tree, where every scalar
 * keeps its spelling and quotes (a loaded value would print 2.10 as 2.1).
 */
export function prettyYaml(text: string): string {
  const documents = eventsToAst(parseEvents(text, {}), { source: text, schema: CORE_SCHEMA });
  visit(documents, (node) => {
    node.style.flow = false;
  });
  return present(documents, { indent: 2, lineWidth: 100, sortKeys: false, schema: CORE_SCHEMA });
}

// TOML integers are 64-bit: one beyond a double's exact range is held as a
// BigInt, so it parses, and prints back, without loss.
export const parseToml = (text: string): unknown => parse(text, { integersAsBigInt: "asNeeded" });

export const printToml = (value: unknown): string => stringify(value as Record<string, unknown>);
