#!/usr/bin/env bash
# Installs, builds and runs every test layer: host (GoogleTest via CTest),
# web (Vitest) and end to end (the real reader in WebKitGTK under Xvfb,
# driven through WebKitWebDriver). Ends with one line "N passed, N failed".
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
set -e
pm_setup tests
set +e

out="$PM_ROOT/test-output"
rm -rf "$out"
mkdir -p "$out"
total_pass=0
total_fail=0

# Adds one layer's counts from its report; a layer that failed without a
# counted failure (it crashed, or never reported) counts as one failure.
count_layer() {
  local rc="$1" report="$2" p f
  read -r p f < <(node "$PM_ROOT/scripts/count-results.mjs" "$report")
  p="${p:-0}"
  f="${f:-0}"
  [ "$rc" -ne 0 ] && [ "$f" -eq 0 ] && f=1
  total_pass=$((total_pass + p))
  total_fail=$((total_fail + f))
}

pm_log "Host tests"
(cd "$PM_BUILD" && ctest --output-on-failure --output-junit "$out/host.xml" -j2) >"$out/host.log" 2>&1
rc=$?
tail -n 25 "$out/host.log"
count_layer "$rc" "$out/host.xml"

pm_log "Web tests"
(cd "$PM_ROOT/web" && npx vitest run --reporter=default --reporter=junit --outputFile.junit="$out/web.xml") \
  >"$out/web.log" 2>&1
rc=$?
tail -n 15 "$out/web.log"
count_layer "$rc" "$out/web.xml"

pm_log "End-to-end tests"
PM_BINARY="$PM_BUILD/parchlet-markdown" PM_SAMPLES="$PM_ROOT/samples" PM_TEST_OUTPUT="$out/e2e" \
  xvfb-run -a -s "-screen 0 1920x1080x24" \
  node --test --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$out/e2e.tap" "$PM_ROOT"/tests/e2e/*.test.mjs \
  >"$out/e2e.log" 2>&1
rc=$?
tail -n 30 "$out/e2e.log"
count_layer "$rc" "$out/e2e.tap"

echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
