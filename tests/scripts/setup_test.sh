#!/usr/bin/env bash
# The commands' configure and build steps on a scratch project, and the
# reader's own configure with the test tools out of reach. One case per
# argument; exits non-zero on the first case that does not hold.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs one step of setup.sh in a shell of its own, as the commands do:
# its exit status, standard error in $scratch/err.
step() { (source "$here/../../scripts/setup.sh" && "$@") 2>"$scratch/err" >/dev/null; }

# A project whose configure fails until a file "ready" exists and whose
# build fails while a file "broken" exists.
scratch_project() {
  mkdir -p "$scratch/src"
  cat >"$scratch/src/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(scratch NONE)
if(NOT EXISTS ${CMAKE_SOURCE_DIR}/ready)
  message(FATAL_ERROR "not ready yet")
endif()
add_custom_target(parchlet-markdown ALL
  COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR} -P ${CMAKE_SOURCE_DIR}/build.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/built)
CMAKE
  cat >"$scratch/src/build.cmake" <<'CMAKE'
if(EXISTS ${SRC}/broken)
  message(FATAL_ERROR "error: cannot build")
endif()
CMAKE
}

case_retry() {
  scratch_project
  local src="$scratch/src" build="$scratch/build"
  step pm_configure "$src" "$build" run && fail "a configure that cannot work succeeded"
  grep -q "not ready yet" "$scratch/err" || fail "the configure's error is not shown: $(cat "$scratch/err")"
  grep -q "The configure failed; the whole log is $build/configure.log" "$scratch/err" ||
    fail "the log is not named: $(cat "$scratch/err")"

  touch "$src/ready" "$src/broken"
  step pm_configure "$src" "$build" run || fail "the configure was not tried again: $(cat "$scratch/err")"
  step pm_build "$build" run && fail "a build that cannot work succeeded"
  grep -q "The build failed; the whole log is $build/build.log" "$scratch/err" ||
    fail "the build's log is not named: $(cat "$scratch/err")"

  rm "$src/broken"
  step pm_configure "$src" "$build" run || fail "a configured build was configured again and failed"
  step pm_build "$build" run || fail "the build was not tried again: $(cat "$scratch/err")"
  [ -f "$build/built" ] || fail "nothing was built"
}

# A directory of links to every program on PATH but those the test packages
# install, so that configure sees a machine that has only the run packages.
path_without_test_tools() {
  local bin="$scratch/bin" dir prog
  mkdir -p "$bin"
  local deny
  deny="$(source "$here/../../scripts/setup.sh" && dpkg -L "${PM_TEST_PACKAGES[@]}" 2>/dev/null | grep -E '/s?bin/[^/]+$' |
    sed 's|.*/||' | sort -u)"
  IFS=: read -ra dirs <<<"$PATH"
  for dir in "${dirs[@]}"; do
    for prog in "$dir"/*; do
      local name="${prog##*/}"
      [ -x "$prog" ] && [ ! -e "$bin/$name" ] && ! grep -qxF "$name" <<<"$deny" && ln -s "$prog" "$bin/$name"
    done
  done
  command -v xvfb-run >/dev/null && PATH="$bin" command -v xvfb-run >/dev/null && fail "xvfb-run is still reachable"
  echo "$bin"
}

case_run_configure_needs_no_test_tools() {
  local bin build="$scratch/reader"
  bin="$(path_without_test_tools)" || exit 1
  PATH="$bin" step pm_configure "$here/../.." "$build" run ||
    fail "the reader does not configure without the test tools: $(cat "$scratch/err")"
  grep -q "^PM_BUILD_TESTS:BOOL=OFF$" "$build/CMakeCache.txt" || fail "the run configure builds tests"
  # The reader's own target is there to build.
  cmake --build "$build" --target help >"$scratch/targets" || fail "no build system"
  grep -q "parchlet-markdown$" "$scratch/targets" || fail "no reader target"
}

for c in "$@"; do
  "case_$c"
  echo "ok: $c"
done
