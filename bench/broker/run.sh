#!/usr/bin/env bash
# Builds the broker benchmark, writes the corpus once (deterministic, ~230 MB;
# the 20,000-note folder copied five times into one root for the 100,000-note
# rows, ~1.2 GB, never committed) and runs the benchmark on it:
#   bench/broker/run.sh [CORPUS_DIR] [ROUNDS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
corpus="${1:-/tmp/pm-corpus}"
rounds="${2:-7}"
command -v rg >/dev/null || { echo "ripgrep is needed for the anchors: apt-get install -y ripgrep" >&2; exit 1; }
cmake -S "$root/bench" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build-bench" -j"$(nproc)" >/dev/null
[ -f "$corpus/notes-20k.hub" ] || "$root/build-bench/make_corpus" "$corpus"
if [ ! -f "$corpus/notes-100k/.complete" ]; then
  rm -rf "$corpus/notes-100k"
  mkdir -p "$corpus/notes-100k"
  for i in 1 2 3 4 5; do cp -a "$corpus/notes-20k" "$corpus/notes-100k/copy-$i"; done
  touch "$corpus/notes-100k/.complete"  # hidden: no walk lists it
fi
echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
"$root/build-bench/broker_bench" "$corpus" "$rounds"
