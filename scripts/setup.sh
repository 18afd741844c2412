#!/usr/bin/env bash
# Installs what is missing and builds incrementally. Sourced by run.sh and
# test.sh; cheap when everything is already in place.
set -euo pipefail

PM_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PM_BUILD="$PM_ROOT/build"

PM_BUILD_PACKAGES=(ca-certificates build-essential cmake pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev
  nlohmann-json3-dev libicu-dev libgtest-dev fonts-dejavu-core fonts-noto-color-emoji bubblewrap xdg-dbus-proxy)
PM_TEST_PACKAGES=(xvfb xauth webkit2gtk-driver libgl1-mesa-dri xdotool imagemagick poppler-utils
  desktop-file-utils appstream xdg-utils file)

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

pm_check_node() {
  local major
  major="$(node -p 'process.versions.node.split(".")[0]')"
  if [ "$major" -lt 18 ]; then
    pm_log "Node.js 18 or newer is needed; found $(node --version)"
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
  (cd "$PM_ROOT/web" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$want" >"$stamp"
}

pm_build() {
  if [ ! -f "$PM_BUILD/CMakeCache.txt" ]; then
    cmake -S "$PM_ROOT" -B "$PM_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  pm_log "Building"
  if ! cmake --build "$PM_BUILD" -j"$(nproc)" -- --no-print-directory >"$PM_BUILD/build.log" 2>&1; then
    grep -E "error|Error" "$PM_BUILD/build.log" | head -n 40 >&2
    pm_log "The build failed; the whole log is $PM_BUILD/build.log"
    exit 1
  fi
}

pm_setup() {
  local with_tests="${1:-}"
  if [ "$with_tests" = "tests" ]; then
    pm_install_packages "${PM_BUILD_PACKAGES[@]}" "${PM_TEST_PACKAGES[@]}"
  else
    pm_install_packages "${PM_BUILD_PACKAGES[@]}"
  fi
  pm_check_node
  pm_install_web
  pm_build
}
