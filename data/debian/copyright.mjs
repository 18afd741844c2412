// Writes the package's copyright file (Debian's machine-readable format):
// the project's own paragraph, then the libraries the web interface is
// built from, read from the committed lockfile, with the text of each
// licence they use.
//   node copyright.mjs WEB_FOLDER OUTPUT
import { existsSync, readFileSync, readdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";

const [web, output] = process.argv.slice(2);
const lock = JSON.parse(readFileSync(join(web, "package-lock.json"), "utf8"));

// The disclaimer ISC and 0BSD share.
const iscDisclaimer = `THE SOFTWARE IS PROVIDED "AS IS" AND THE AUTHOR DISCLAIMS ALL WARRANTIES
WITH REGARD TO THIS SOFTWARE INCLUDING ALL IMPLIED WARRANTIES OF
MERCHANTABILITY AND FITNESS. IN NO EVENT SHALL THE AUTHOR BE LIABLE FOR
ANY SPECIAL, DIRECT, INDIRECT, OR CONSEQUENTIAL DAMAGES OR ANY DAMAGES
WHATSOEVER RESULTING FROM LOSS OF USE, DATA OR PROFITS, WHETHER IN AN
ACTION OF CONTRACT, NEGLIGENCE OR OTHER TORTIOUS ACTION, ARISING OUT OF
OR IN CONNECTION WITH THE USE OR PERFORMANCE OF THIS SOFTWARE.`;

const standard = {
  MIT: `Permission is hereby granted, free of charge, to any person obtaining a copy
of this software and associated documentation files (the "Software"), to deal
in the Software without restriction, including without limitation the rights
to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in
all copies or substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
SOFTWARE.`,
  ISC: `Permission to use, copy, modify, and/or distribute this software for any
purpose with or without fee is hereby granted, provided that the above
copyright notice and this permission notice appear in all copies.

${iscDisclaimer}`,
  "0BSD": `Permission to use, copy, modify, and/or distribute this software for any
purpose with or without fee is hereby granted.

${iscDisclaimer}`,
  "BSD-2-Clause": `Redistribution and use in source and binary forms, with or without
modification, are permitted provided that the following conditions are met:

1. Redistributions of source code must retain the above copyright notice,
   this list of conditions and the following disclaimer.
2. Redistributions in binary form must reproduce the above copyright notice,
   this list of conditions and the following disclaimer in the documentation
   and/or other materials provided with the distribution.

THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS "AS IS"
AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE
IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A PARTICULAR PURPOSE
ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT HOLDER OR CONTRIBUTORS BE
LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR
CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, PROCUREMENT OF
SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS
INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN
CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING NEGLIGENCE OR OTHERWISE)
ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE
POSSIBILITY OF SUCH DAMAGE.`,
  Unlicense: `This is free and unencumbered software released into the public domain.

Anyone is free to copy, modify, publish, use, compile, sell, or distribute
this software, either in source code form or as a compiled binary, for any
purpose, commercial or non-commercial, and by any means.`,
  "Apache-2.0": "On Debian systems, the full text of the Apache License 2.0 is in\n/usr/share/common-licenses/Apache-2.0.",
  "MPL-2.0": "On Debian systems, the full text of the Mozilla Public License 2.0 is in\n/usr/share/common-licenses/MPL-2.0.",
};
standard["BSD-3-Clause"] = standard["BSD-2-Clause"].replace(
  "   and/or other materials provided with the distribution.\n",
  "   and/or other materials provided with the distribution.\n" +
    "3. Neither the name of the copyright holder nor the names of its\n" +
    "   contributors may be used to endorse or promote products derived from\n" +
    "   this software without specific prior written permission.\n",
);

// A package's licence file, for the few whose lockfile entry names none or
// names a licence without a standard text above.
function licenceFile(folder) {
  const dir = join(web, folder);
  if (!existsSync(dir)) return null;
  const name = readdirSync(dir).find((f) => /^(licen[cs]e|copying)(\.|$)/i.test(f));
  return name ? readFileSync(join(dir, name), "utf8").trim() : null;
}

const libraries = [];
const texts = new Map();
for (const [folder, entry] of Object.entries(lock.packages)) {
  if (!folder || entry.dev) continue;
  const name = folder.replace(/.*node_modules\//, "");
  let licence = entry.license;
  if (!licence) licence = /^(the )?mit licen[cs]e/i.test(licenceFile(folder) ?? "") ? "MIT" : `${name}-licence`;
  libraries.push(`${name} ${entry.version} (${licence})`);
  for (const id of licence.replace(/[()]/g, "").split(/ OR | AND /)) {
    if (!texts.has(id)) texts.set(id, standard[id] ?? licenceFile(folder) ?? `See the licence of ${name}.`);
  }
}
libraries.sort();

const indent = (text) =>
  text
    .split("\n")
    .map((line) => (line.trim() === "" ? " ." : ` ${line}`))
    .join("\n");
const ids = [...texts.keys()].sort();

writeFileSync(
  output,
  `Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: parchlet-markdown
Upstream-Contact: The Parchlet developers <markdown@parchlet.org>

Files: *
Copyright: 2026-2027 The Parchlet developers
License: all-rights-reserved

Files: usr/lib/parchlet-markdown/preview/*
Copyright: The authors of each library named below
License: ${ids.join(" and ")}
Comment: The interface, embedded in usr/bin/parchlet-markdown and laid out
 in usr/lib/parchlet-markdown/preview/, is built from these libraries, each
 under the licence named beside it:
 .
${indent(libraries.join("\n"))}

License: all-rights-reserved
 No licence to copy, modify or redistribute parchlet-markdown itself has been
 granted yet; ask the copyright holders.
${ids.map((id) => `\nLicense: ${id}\n${indent(texts.get(id))}\n`).join("")}`,
);
