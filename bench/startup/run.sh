#!/usr/bin/env bash
# Time from starting the reader to its window being shown and to the first
# painted page (more than two colours inside the window), median of N runs,
# under Xvfb. Usage: bench/startup/run.sh [FOLDER] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
folder="${1:-$root/samples}"
runs="${2:-7}"
bin="$root/build/parchlet-markdown"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"; fi
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
now_ms() { date +%s%3N; }
shown=() painted=()
for _ in $(seq "$runs"); do
  t0=$(now_ms)
  HOME="$home" XDG_CONFIG_HOME="$home/c" XDG_DATA_HOME="$home/d" XDG_CACHE_HOME="$home/k" NO_AT_BRIDGE=1 \
    GSETTINGS_BACKEND=memory WEBKIT_DISABLE_COMPOSITING_MODE=1 "$bin" "$folder" >/dev/null 2>&1 &
  pid=$!
  wid=$(xdotool search --sync --onlyvisible --pid "$pid" 2>/dev/null | head -n1)
  t1=$(now_ms)
  while :; do
    colours=$(import -window "$wid" -format '%k' info: 2>/dev/null || echo 0)
    [ "${colours:-0}" -gt 2 ] && break
    sleep 0.01
  done
  t2=$(now_ms)
  shown+=($((t1 - t0)))
  painted+=($((t2 - t0)))
  kill "$pid"
  wait "$pid" 2>/dev/null || true
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "window shown: median $(median "${shown[@]}") ms (runs: ${shown[*]})"
echo "first paint:  median $(median "${painted[@]}") ms (runs: ${painted[*]})"
