#!/usr/bin/env bash
# Builds the broker benchmark, writes the corpus once (deterministic, ~230 MB)
# and runs the benchmark on it:  bench/run.sh [CORPUS_DIR] [ROUNDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
corpus="${1:-/tmp/pm-corpus}"
rounds="${2:-7}"
command -v rg >/dev/null || { echo "ripgrep is needed for the anchors: apt-get install -y ripgrep" >&2; exit 1; }
cmake -S "$here" -B "$here/../build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/../build-bench" -j"$(nproc)" >/dev/null
[ -f "$corpus/notes-20k.hub" ] || "$here/../build-bench/make_corpus" "$corpus"
echo "load average before the run: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
"$here/../build-bench/broker_bench" "$corpus" "$rounds"
