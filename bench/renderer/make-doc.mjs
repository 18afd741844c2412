// Writes the renderer benchmark's documents: one markdown file of a given
// size mixing every construct the renderer handles (tables, code, display
// and inline math, footnotes, task lists, raw HTML), from a fixed seed, so
// that every run times the same text.
//
//   node make-doc.mjs OUT_DIR   ->  OUT_DIR/doc-200k.md, OUT_DIR/doc-2m.md
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

function rng(seed) {
  let s = seed >>> 0;
  return () => {
    // xorshift32: small, fast and the same everywhere
    s ^= s << 13;
    s >>>= 0;
    s ^= s >>> 17;
    s ^= s << 5;
    s >>>= 0;
    return s / 0x100000000;
  };
}

const WORDS = (
  "the of and to in is that for it as was with be by on not he this are or his from at which but have an they you were " +
  "sensor reading pressure humidity balcony station morning wind vane board server chart average trend season window " +
  "calibration voltage battery cable enclosure firmware script backup network dashboard sample interval offset drift " +
  "measure report storm cloud front gust noon dusk frost dew point moving window kernel buffer queue thread latency"
).split(" ");
const FORMULAS = [
  "T_d = \\frac{b\\,\\gamma(T,RH)}{a - \\gamma(T,RH)}",
  "\\gamma = \\ln\\left(\\frac{RH}{100}\\right) + \\frac{aT}{b+T}",
  "\\bar{x}_n = \\frac{1}{k}\\sum_{i=n-k+1}^{n} x_i",
  "p(h) = p_0 \\exp\\left(-\\frac{M g h}{R T}\\right)",
  "\\sigma^2 = \\frac{1}{N}\\sum_{i=1}^{N}(x_i - \\mu)^2",
  "e^{i\\pi} + 1 = 0",
  "\\int_0^{\\infty} e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}",
];
const CODE = {
  ts: 'export function average(xs: number[]): number {\n  if (xs.length === 0) return NaN;\n  let sum = 0;\n  for (const x of xs) sum += x;\n  return sum / xs.length;\n}',
  python: "def dew_point(t, rh, a=17.62, b=243.12):\n    g = math.log(rh / 100) + a * t / (b + t)\n    return b * g / (a - g)\n\nprint(dew_point(21.5, 48))",
  rust: 'fn main() {\n    let readings = vec![1012.5_f64, 1011.9, 1010.2];\n    let trend = readings.last().unwrap() - readings[0];\n    println!("trend: {trend:.1} hPa");\n}',
  bash: 'for f in /var/log/station/*.log; do\n  gzip -9 "$f" && echo "packed $f"\ndone',
};

export function makeDoc(seed, size) {
  const r = rng(seed);
  const pick = (xs) => xs[Math.floor(r() * xs.length)];
  const words = (n) => Array.from({ length: n }, () => pick(WORDS)).join(" ");
  const sentence = () => {
    let s = words(6 + Math.floor(r() * 12));
    const roll = r();
    if (roll < 0.1) s += ` $$${pick(FORMULAS)}$$ ${words(3)}`;
    else if (roll < 0.2) s += ` **${words(2)}** and *${words(2)}*`;
    else if (roll < 0.27) s += ` [${words(2)}](notes/${pick(WORDS)}.md#${pick(WORDS)})`;
    else if (roll < 0.32) s += ` [[${pick(WORDS)}]]`;
    else if (roll < 0.37) s += ` \`${pick(WORDS)}()\``;
    else if (roll < 0.4) s += ` press <kbd>Ctrl</kbd>+<kbd>${pick(["S", "P", "F"])}</kbd>`;
    else if (roll < 0.43) s += ` costs $${Math.floor(r() * 90)} to $${Math.floor(r() * 90)}`;
    else if (roll < 0.46) s += ` https://example.com/${pick(WORDS)}`;
    return s[0].toUpperCase() + s.slice(1) + ".";
  };
  const para = () => Array.from({ length: 2 + Math.floor(r() * 4) }, sentence).join(" ");
  let out = "";
  let footnote = 0;
  let section = 0;
  while (out.length < size) {
    section++;
    out += `## ${words(3)} ${section}\n\n${para()}\n\n`;
    const roll = r();
    if (roll < 0.15) {
      out += "| Time | Temp | RH | Pressure |\n|:-----|-----:|:--:|---------:|\n";
      for (let i = 0; i < 6 + Math.floor(r() * 10); i++) {
        out += `| 0${i % 10}:00 | ${(r() * 30).toFixed(1)} | ${Math.floor(r() * 100)} % | ${(990 + r() * 40).toFixed(1)} |\n`;
      }
      out += "\n";
    } else if (roll < 0.3) {
      const lang = pick(Object.keys(CODE));
      out += "```" + lang + "\n" + CODE[lang] + "\n```\n\n";
    } else if (roll < 0.4) {
      out += `$$\n${pick(FORMULAS)}\n$$\n\n`;
    } else if (roll < 0.5) {
      for (let i = 0; i < 3 + Math.floor(r() * 4); i++) out += `- [${r() < 0.5 ? "x" : " "}] ${words(5)}\n`;
      out += "\n";
    } else if (roll < 0.6) {
      for (let i = 1; i <= 3 + Math.floor(r() * 4); i++) out += `${i}. ${sentence()}\n`;
      out += "\n";
    } else if (roll < 0.68) {
      out += `<details>\n<summary>${words(3)}</summary>\n\n${para()}\n\n</details>\n\n`;
    } else if (roll < 0.76) {
      out += `> ${para()}\n>\n> — ${words(2)}\n\n`;
    } else if (roll < 0.86) {
      footnote++;
      out += `${para()}[^n${footnote}]\n\n[^n${footnote}]: ${sentence()}\n\n`;
    } else {
      out += `### ${words(2)}\n\n${para()}\n\n`;
    }
  }
  return out;
}

/**
 * A document for the piecewise render's differential checks: link and
 * footnote definitions in every container and spelling the parser takes
 * (list items, block quotes, labels broken over lines, titles, repeats,
 * look-alikes in code), their uses before and after them, and raw HTML
 * opened in one block and closed blocks later, with enough text between
 * them that they fall into different pieces.
 */
export function makeReferenceDoc(seed, size) {
  const r = rng(seed);
  const pick = (xs) => xs[Math.floor(r() * xs.length)];
  const words = (n) => Array.from({ length: n }, () => pick(WORDS)).join(" ");
  const labels = ["docs", "Foo Bar", "guide", "ref-1", "Ünïcode", "a\\]b", "long label here"];
  const notes = ["1", "note", "x"];
  // A label as written in a use or a definition: case and spacing vary, and
  // a label of two words may break over a line.
  const spell = (label, prefix = "") => {
    const cased = r() < 0.3 ? label.toUpperCase() : label;
    return r() < 0.3 ? cased.replace(" ", `\n${prefix}`) : cased;
  };
  const use = () =>
    pick([
      () => `[${spell(pick(labels))}]`,
      () => `[${words(2)}][${spell(pick(labels))}]`,
      () => `![${words(1)}][${pick(labels)}]`,
      () => `[^${pick(notes)}]`,
      () => `<b>${words(1)}</b>`,
      () => `[[${pick(WORDS)}]]`,
    ])();
  const para = () => Array.from({ length: 3 + Math.floor(r() * 5) }, () => `${words(4 + Math.floor(r() * 8))} ${r() < 0.5 ? use() : ""}`).join(" ") + ".";
  const definition = (prefix = "") => {
    const title = r() < 0.3 ? ` "${words(2)}"` : "";
    return `[${spell(pick(labels), prefix)}]: https://example.org/${pick(WORDS)}${title}`;
  };
  const footnote = (prefix = "") => `[^${pick(notes)}]: ${words(3)} ${use()} ${words(2)}\n${prefix}`;
  const blocks = [
    () => para(),
    () => definition(),
    () => `- ${words(2)}\n- ${definition("  ")}\n- ${words(2)} ${use()}`,
    () => `1. ${definition("   ")}`,
    () => `> ${definition("> ")}\n>\n> ${para()}`,
    () => `> - ${definition(">   ")}`,
    () => footnote(),
    () => `- ${footnote("  ")}`,
    () => "```\n" + `[${pick(labels)}]: /not-a-definition` + "\n```",
    () => `<div class="note">\n\n${para()}`,
    () => `${para()}\n\n</div>`,
    () => `<details>\n<summary>${words(2)}</summary>\n\n${para()}\n\n</details>`,
    () => `<!-- ${words(3)}\n\n${definition()}\n\n-->`,
    () => `## ${words(2)} ${use()}`,
  ];
  let out = "";
  while (out.length < size) out += `${pick(blocks)()}\n\n`;
  return out;
}

if (process.argv[1]?.endsWith("make-doc.mjs")) {
  const dir = process.argv[2] ?? "out";
  mkdirSync(dir, { recursive: true });
  writeFileSync(join(dir, "doc-200k.md"), makeDoc(20260105, 200 * 1024));
  writeFileSync(join(dir, "doc-2m.md"), makeDoc(20260106, 2 * 1024 * 1024));
  console.log(`wrote ${dir}/doc-200k.md and ${dir}/doc-2m.md`);
}
