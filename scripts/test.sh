#!/usr/bin/env bash
# Installs, builds and runs every test layer: host (GoogleTest via CTest),
# the host tests again under AddressSanitizer and UndefinedBehaviorSanitizer,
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
  read -r p f < <(node "$PM_ROOT/scripts/count-results.mjs" "$report" "${@:3}")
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

# The host layers and their tests once more, apart in build-asan, as the
# "sanitizers" preset of CMakePresets.json has them: no GTK and no web
# build, AddressSanitizer (LeakSanitizer included) and
# UndefinedBehaviorSanitizer with every check fatal, the standard library's
# own checks on, and the portable search scan forced, so that the search's
# differential test covers the scan other processors use. Any report fails:
# the test that made it fails, and a report in a child process, which the
# test may not notice, is found in the test's output and counts the test
# failed (count-results.mjs --sanitizers).
pm_log "Host tests under AddressSanitizer and UndefinedBehaviorSanitizer"
rc=0
# Configured every time (cheap; nothing is rebuilt unless a flag changed).
(cd "$PM_ROOT" && cmake --preset sanitizers) >"$out/host-asan-build.log" 2>&1 || rc=$?
[ "$rc" -eq 0 ] && { (cd "$PM_ROOT" && cmake --build --preset sanitizers -j"$(nproc)" -- --no-print-directory) \
  >>"$out/host-asan-build.log" 2>&1 || rc=$?; }
if [ "$rc" -ne 0 ]; then
  grep -E "error|Error" "$out/host-asan-build.log" | head -n 40
  echo "The sanitizer build failed; the whole log is $out/host-asan-build.log"
else
  # Whole outputs of passing tests too, so that a child's report is kept.
  (cd "$PM_ROOT" &&
    ctest --preset sanitizers --test-output-size-passed 4000000 --output-junit "$out/host-asan.xml" -j2) \
    >"$out/host-asan.log" 2>&1
  rc=$?
  tail -n 10 "$out/host-asan.log"
fi
count_layer "$rc" "$out/host-asan.xml" --sanitizers

pm_log "Web tests"
(cd "$PM_ROOT/web" && npx vitest run --reporter=default --reporter=junit --outputFile.junit="$out/web.xml") \
  >"$out/web.log" 2>&1
rc=$?
tail -n 15 "$out/web.log"
count_layer "$rc" "$out/web.xml"

pm_log "End-to-end tests"
# Window titles are found by their UTF-8 text ("a.md — parchlet-markdown"),
# which a machine with no locale set (a bare Debian install) does not match.
export LANG="${LANG:-C.UTF-8}"
# One file at a time: they share one X display, and keyboard focus, the
# pointer and the windows found by class are the display's, not a file's
# (node would otherwise run a file per core beside each other).
PM_BINARY="$PM_BUILD/parchlet-markdown" PM_SAMPLES="$PM_ROOT/samples" PM_TEST_OUTPUT="$out/e2e" \
  xvfb-run -a -s "-screen 0 1920x1080x24" \
  node --test --test-concurrency=1 --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="$out/e2e.tap" "$PM_ROOT"/tests/e2e/*.test.mjs \
  >"$out/e2e.log" 2>&1
rc=$?
tail -n 30 "$out/e2e.log"
count_layer "$rc" "$out/e2e.tap"

echo "$total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
