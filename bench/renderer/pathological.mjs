// The classic pathological inputs of CommonMark parsers (each built to make
// a naive parser quadratic, or deeper than its stack), at their usual sizes:
// the renderer must show each within its parse budget, as text where it
// cannot, and go on to the next document at once.
const times = (s, n) => s.repeat(n);
const join = (n, f) => Array.from({ length: n }, (_, i) => f(i)).join("");

/** Name and text of each input. */
export const PATHOLOGICAL = [
  ["nested strong emph", times("*a **a ", 65000) + "b" + times(" a** a*", 65000)],
  ["many emph closers with no openers", times("a_ ", 65000)],
  ["many emph openers with no closers", times("_a ", 65000)],
  ["many 3-emph openers with no closers", times("a***", 65000)],
  ["many link closers with no openers", times("a]", 65000)],
  ["many link openers with no closers", times("[a", 65000)],
  ["mismatched openers and closers", times("*a_ ", 50000)],
  ["openers and closers multiple of 3", "a**b" + times("c* ", 50000)],
  ["link openers and emph closers", times("[ a_", 50000)],
  ["pattern [ (]( repeated", times("[ (](", 80000)],
  ["pattern ![[]() repeated", times("![[]()", 160000)],
  ["hard link/emph case", "**x [a*b**c*](d)"],
  ["nested brackets", times("[", 50000) + "a" + times("]", 50000)],
  ["nested block quotes", times("> ", 50000) + "a"],
  ["deeply nested lists", join(1000, (i) => `${times("  ", i)}* a\n`)],
  ["U+0000 in input", "abc\u0000de\u0000"],
  ["backticks", join(5000, (i) => `e${times("`", i + 1)}`)],
  ["unclosed links A", times("[a](<b", 30000)],
  ["unclosed links B", times("[a](b", 30000)],
  ["unclosed <!--", "</" + times("<!--", 300000)],
  ["empty lines in deeply nested lists", times("- ", 30000) + "x" + times("\n", 30000)],
  ["empty lines in deeply nested lists in blockquote", "> " + times("- ", 30000) + "x\n" + times(">\n", 30000)],
  ["emph in deep blockquote", times(">", 100000) + times("a*", 100000)],
  ["many references", join(80000, (i) => `[${i + 1}]: u\n`) + times("[0] ", 1200)],
  ["many link definitions used", join(20000, (i) => `[l${i}]: /u${i}\n`) + "\n" + join(20000, (i) => `[l${i}] `)],
  ["deep nested inline links", times("[a](", 30000) + times(")", 30000)],
  ["many autolinks", times("<a@b.c> https://x.org ", 40000)],
  ["many html tags", times("<a>", 100000)],
  ["many entities", times("&amp;&#35;&#x41;", 60000)],
  ["table with many columns", times("| a ", 10000) + "|\n" + times("|---", 10000) + "|\n" + times("| b ", 10000) + "|\n"],
  ["many table rows without closing pipes", "| a | b |\n|---|---|\n" + times("x | y\n", 60000)],
  ["many footnote references", times("[^x] ", 60000) + "\n\n[^x]: n\n"],
];
