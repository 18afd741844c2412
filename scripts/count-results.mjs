// Prints "<passed> <failed>" for one test layer's report: JUnit XML (CTest,
// Vitest) or TAP (node's test runner, whose JUnit reporter Node 18 lacks).
import { existsSync, readFileSync } from "node:fs";

const file = process.argv[2];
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
    if (/<(failure|error)\b/.test(body)) failed++;
    else if (!/<skipped\b/.test(body)) passed++;
  }
}
console.log(`${passed} ${failed}`);
