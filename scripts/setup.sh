#!/usr/bin/env bash
# Installs what is missing and builds incrementally. Sourced by run.sh and
# test.sh; cheap when everything is already in place.
set -euo pipefail

PM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PM_BUILD="$PM_ROOT/build"

# What building and running the reader needs, and the README's package step
# (cpack reads the programs' dependencies with dpkg-shlibdeps and file).
PM_BUILD_PACKAGES=(ca-certificates build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev
  libpoppler-glib-dev libqpdf-dev
  nlohmann-json3-dev libicu-dev libre2-dev fonts-dejavu-core fonts-noto-color-emoji bubblewrap xdg-dbus-proxy file)
# What only the tests need; the run command never installs or looks for these.
PM_TEST_PACKAGES=(libgtest-dev xvfb xauth webkit2gtk-driver libgl1-mesa-dri xdotool imagemagick poppler-utils qpdf
  desktop-file-utils appstream xdg-utils lintian)

# The web dependencies' lockfile pins packages that need Node.js 20.19 or
# newer; a machine with an older one (Debian 12's own is 18) gets the version
# pinned in scripts/node/, from the npm registry, for these commands only.
PM_NODE_MIN=20.19.0
PM_NODE_DIR="$PM_ROOT/scripts/node"

pm_log() { printf '==> %s\n' "$*" >&2; }

pm_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

pm_install_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
  if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi
  [ "${#missing[@]}" -eq 0 ] && return 0
  pm_log "Installing Debian packages: ${missing[*]}"
  pm_as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
  pm_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
}

# Whether the node on the PATH is at least PM_NODE_MIN.
pm_node_recent() {
  node -e '
    const want = process.argv[1].split(".").map(Number), have = process.versions.node.split(".").map(Number);
    for (let i = 0; i < 3; i++) if (have[i] !== want[i]) process.exit(have[i] > want[i] ? 0 : 1);
  ' "$PM_NODE_MIN" 2>/dev/null
}

# The folder of the node binary scripts/node holds for this machine (npm
# fetches the one package of the two whose processor matches).
pm_node_bin() {
  local arch
  case "$(uname -m)" in
    x86_64) arch=x64 ;;
    aarch64) arch=arm64 ;;
    *) arch="$(uname -m)" ;;
  esac
  echo "$PM_NODE_DIR/node_modules/node-linux-$arch/bin"
}

pm_ensure_node() {
  local bin
  bin="$(pm_node_bin)"
  if [ -x "$bin/node" ]; then export PATH="$bin:$PATH"; fi
  pm_node_recent && return 0
  pm_log "Node.js $PM_NODE_MIN or newer is needed, found $(node --version); installing the one pinned in scripts/node"
  if ! (cd "$PM_NODE_DIR" && npm ci --no-audit --no-fund --loglevel=error); then
    pm_log "Node.js could not be installed from the npm registry"
    exit 1
  fi
  # npm skips an optional package it could not fetch, and says so only in
  # its own log.
  if [ ! -x "$bin/node" ]; then
    pm_log "npm installed no Node.js for this machine ($(uname -m)) into scripts/node; its log is in ~/.npm/_logs"
    exit 1
  fi
  export PATH="$bin:$PATH"
  if ! pm_node_recent; then
    pm_log "The Node.js installed into scripts/node does not start here"
    exit 1
  fi
}

# npm ci only when the lockfile differs from the one last installed.
pm_install_web() {
  local stamp="$PM_ROOT/web/node_modules/.pm-lock.sha256"
  local want
  want="$(sha256sum "$PM_ROOT/web/package-lock.json" | cut -d' ' -f1)"
  if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then return 0; fi
  pm_log "Installing web dependencies (npm ci)"
  # engine-strict: a package that does not accept this Node.js stops the
  # install with its name instead of a warning nobody sees.
  (cd "$PM_ROOT/web" && npm ci --no-audit --no-fund --loglevel=error --engine-strict)
  echo "$want" >"$stamp"
}

# Says what failed with the log's first errors and where the whole log is.
pm_failed() {
  local what="$1" log="$2"
  grep -E -A3 "error|Error" "$log" | head -n 40 >&2 || true
  pm_log "The $what failed; the whole log is $log"
  exit 1
}

# Configures SOURCE into BUILD unless it is configured as wanted already. A
# configure that failed wrote no Makefile, so the next run tries again.
# "run" configures what running the reader needs (no tests, no test tools)
# and keeps a build that has tests; "tests" turns them on.
pm_configure() {
  local source="$1" build="$2" mode="$3" tests=OFF
  if [ "$mode" = tests ]; then tests=ON; fi
  if [ -f "$build/Makefile" ] && { [ "$mode" = run ] || grep -q "^PM_BUILD_TESTS:BOOL=ON$" "$build/CMakeCache.txt"; }; then
    return 0
  fi
  mkdir -p "$build"
  pm_log "Configuring"
  cmake -S "$source" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPM_BUILD_TESTS="$tests" >"$build/configure.log" 2>&1 ||
    pm_failed configure "$build/configure.log"
}

# Builds BUILD: the reader alone for "run", everything for "tests".
pm_build() {
  local build="$1" mode="$2" target=()
  if [ "$mode" = run ]; then target=(--target parchlet-markdown); fi
  pm_log "Building"
  cmake --build "$build" "${target[@]}" -j"$(nproc)" -- --no-print-directory >"$build/build.log" 2>&1 ||
    pm_failed build "$build/build.log"
}

pm_setup() {
  local mode=run
  if [ "${1:-}" = "tests" ]; then mode=tests; fi
  if [ "$mode" = tests ]; then
    pm_install_packages "${PM_BUILD_PACKAGES[@]}" "${PM_TEST_PACKAGES[@]}"
  else
    pm_install_packages "${PM_BUILD_PACKAGES[@]}"
  fi
  pm_ensure_node
  pm_install_web
  pm_configure "$PM_ROOT" "$PM_BUILD" "$mode"
  pm_build "$PM_BUILD" "$mode"
}
