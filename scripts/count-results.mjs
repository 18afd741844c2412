// Prints "<passed> <failed>" for one test layer's report: JUnit XML (CTest,
// Vitest) or TAP (node's test runner, whose JUnit reporter Node 18 lacks).
// With --sanitizers, a test whose output holds a sanitizer's report counts
// as failed even when it passed (the report came from a child process), and
// its name and the report's first line go to the error stream.
import { existsSync, readFileSync } from "node:fs";

const file = process.argv[2];
const sanitizers = process.argv.includes("--sanitizers");
const report = /==\d+==ERROR: (?:AddressSanitizer|LeakSanitizer)[^\n]*|[^\s]*: runtime error: [^\n]*|SUMMARY: UndefinedBehaviorSanitizer[^\n]*/;
if (!file || !existsSync(file)) {
  console.log("0 1");
  process.exit(0);
}
const text = readFileSync(file, "utf8");
let passed = 0;
let failed = 0;
if (file.endsWith(".tap")) {
  passed = Number(/^# pass (\d+)/m.exec(text)?.[1] ?? 0);
  failed = Number(/^# fail (\d+)/m.exec(text)?.[1] ?? 0) + Number(/^# cancelled (\d+)/m.exec(text)?.[1] ?? 0);
} else {
  for (const m of text.matchAll(/<testcase\b[^>]*?(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const body = m[2] ?? "";
    const found = sanitizers ? report.exec(body) : null;
    if (found) console.error(`sanitizer report in ${/name="([^"]*)"/.exec(m[0])?.[1]}: ${found[0]}`);
    if (found || /<(failure|error)\b/.test(body)) failed++;
    else if (!/<skipped\b/.test(body)) passed++;
  }
}
console.log(`${passed} ${failed}`);
