#!/usr/bin/env bash
# Where the preview host's start-up goes: runs it RUNS times on FILE with its
# start-up probe on (--startup-timings) and prints, for each step it logs
# (the host's own, the web view's load and frames, the page's navigation
# timing, marks and first contentful paint), the median time since the
# program's main() in ms. Under Xvfb, as bench/preview/startup.sh.
# Usage: bench/preview/startup_steps.sh [FILE] [RUNS]
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
file="${1:-$root/samples/index.md}"
runs="${2:-5}"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"; fi
. "$root/bench/preview/home.sh"
log="$XDG_STATE_HOME/parchlet-markdown/preview.log"
steps="$home/steps"
for _ in $(seq "$runs"); do
  rm -f "$log"
  "$previewer/parchlet-markdown-preview-host" --startup-timings "$file" >/dev/null 2>&1 &
  pid=$!
  # The page's timings are logged once it has settled (1.5 s after its load).
  deadline=$(($(date +%s) + 30))
  until grep -q 'Startup: .* page: navigation starts' "$log" 2>/dev/null || [ "$(date +%s)" -ge "$deadline" ]; do
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  # "hh:mm:ss.mmm Startup: +N ms STEP" -> "STEP<TAB>N"
  sed -n 's/^[^ ]* Startup: +\([-0-9.]*\) ms \(.*\)$/\2\t\1/p' "$log" | grep -v 'KaTeX_' >>"$steps" || true
done
echo "median ms since main() over $runs runs, step (runs seen):"
awk -F'\t' '{ n[$1]++; v[$1, n[$1]] = $2 }
  END { for (s in n) { k = n[s]; for (i = 1; i <= k; i++) a[i] = v[s, i] + 0
          for (i = 2; i <= k; i++) { x = a[i]; for (j = i - 1; j >= 1 && a[j] > x; j--) a[j + 1] = a[j]; a[j + 1] = x }
          printf "%8.1f  %s (%d)\n", a[int((k + 1) / 2)], s, k } }' "$steps" | sort -n
