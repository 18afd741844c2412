#!/usr/bin/env bash
# The reader's own memory on a large folder: starts the real reader on
# FOLDER under Xvfb (it asks for the tree at once) and prints its resident
# memory, peak and anonymous part every few seconds, as the engine's
# collector gives back what the answer left. Beside it, the same for the
# samples folder: what the reader holds with nearly nothing open.
#   bench/memory/run.sh [FOLDER]    (default: the benchmark's 100,000 notes)
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
folder="${1:-/tmp/pm-corpus/notes-100k}"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"; fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/c" XDG_DATA_HOME="$home/d" XDG_CACHE_HOME="$home/k" \
  NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
measure() {
  "$root/build/parchlet-markdown" "$1" >/dev/null 2>&1 &
  local pid=$! t
  for t in 3 6 10 15; do
    sleep $((t == 3 ? 3 : t == 6 ? 3 : t == 10 ? 4 : 5))
    awk -v t="$t" '/^(VmRSS|VmHWM|RssAnon):/ {v[$1] = $2 / 1024}
      END {printf "  %2d s: resident %.0f MB, peak %.0f MB, anonymous %.0f MB\n", t, v["VmRSS:"], v["VmHWM:"], v["RssAnon:"]}' \
      "/proc/$pid/status"
  done
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
echo "reader on $root/samples:"
measure "$root/samples"
echo "reader on $folder (goal: resident <= 150 MB after the tree and a search):"
measure "$folder"
