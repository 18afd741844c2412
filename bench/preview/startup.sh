#!/usr/bin/env bash
# Time from starting the preview host on a note to its first painted preview
# (more than two colours in the page's area), against the engine's own
# MiniBrowser showing a static page of the same kind (also with its web
# process sandboxed, as the preview's always is), median of N runs each,
# interleaved, under Xvfb. Usage: bench/preview/startup.sh [FILE] [RUNS]
#
# Only the band below both windows' bars is looked at: MiniBrowser's toolbar
# and the preview's zoom bar have more than two colours as soon as they are
# drawn, before either page has arrived.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
file="${1:-$root/samples/index.md}"
runs="${2:-7}"
minibrowser="${PM_MINIBROWSER:-/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser}"
if [ -z "${DISPLAY:-}" ]; then exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"; fi
. "$root/bench/preview/home.sh"
page="$home/static.html"
{
  echo '<!doctype html><html lang="en"><meta charset="utf-8"><title>static</title><body style="font-family:sans-serif">'
  echo '<h1>Welcome to the notebook</h1><p>A static page of text, headings and a table.</p>'
  echo '<table border="1"><tr><th>File</th><th>Format</th></tr><tr><td>readings.json</td><td>JSON</td></tr></table>'
  echo '</body></html>'
} >"$page"

now_ms() { date +%s%3N; }
# Width x height + left + top, in window pixels: below MiniBrowser's toolbar
# (38 px) and the preview's zoom bar (33 px), where each page's first lines go.
PAGE_BAND=600x240+0+60
# Starts "$@", waits for its window to show more than two colours; prints ms,
# or nothing when the program died or showed nothing within a minute (the
# run is then left out).
time_to_paint() {
  local t0 pid wid="" colours=0 deadline
  t0=$(now_ms)
  deadline=$((t0 + 60000))
  "$@" >/dev/null 2>&1 &
  pid=$!
  while [ -z "$wid" ] && kill -0 "$pid" 2>/dev/null && [ "$(now_ms)" -lt "$deadline" ]; do
    wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1 || true)
    [ -n "$wid" ] || sleep 0.01
  done
  while [ -n "$wid" ] && [ "${colours:-0}" -le 2 ] && [ "$(now_ms)" -lt "$deadline" ]; do
    colours=$(import -window "$wid" -crop "$PAGE_BAND" +repage -format '%k' info: 2>/dev/null || echo 0)
    [ "${colours:-0}" -gt 2 ] || sleep 0.01
  done
  [ "${colours:-0}" -gt 2 ] && echo $(($(now_ms) - t0))
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
preview=() bare=() sandboxed=()
for _ in $(seq "$runs"); do
  t=$(time_to_paint "$previewer/parchlet-markdown-preview-host" "$file") && preview+=("$t")
  t=$(time_to_paint "$minibrowser" "file://$page") && bare+=("$t")
  t=$(time_to_paint "$minibrowser" --enable-sandbox "file://$page") && sandboxed+=("$t")
done
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
p=$(median "${preview[@]}")
b=$(median "${bare[@]}")
s=$(median "${sandboxed[@]}")
echo "preview host, first painted preview:   median $p ms (runs: ${preview[*]})"
echo "MiniBrowser, static page:              median $b ms (runs: ${bare[*]})"
# The preview's web process always runs in the engine's sandbox; MiniBrowser
# runs without one unless asked, so the sandbox's own cost shows here.
echo "MiniBrowser --enable-sandbox, the same: median $s ms (runs: ${sandboxed[*]})"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
awk -v p="$p" -v b="$b" -v s="$s" \
  'BEGIN { printf "ratio: %.2f (goal: at most 1.20); against the sandboxed MiniBrowser: %.2f\n", p / b, p / s }'
