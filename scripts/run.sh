#!/usr/bin/env bash
# Opens the reader on FOLDER (or a markdown file), or on samples/ when none is given.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
pm_setup
target="${1:-$PM_ROOT/samples}"
exec "$PM_BUILD/parchlet-markdown" "$target"
