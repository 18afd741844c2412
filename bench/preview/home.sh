# Sourced by the preview benchmarks: a fresh home of its own (removed on
# exit) for the preview host, its library registered in it, under Xvfb.
# Needs $root; sets $previewer and $home.
previewer="$root/build/previewer"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/c" "$home/d" "$home/k" "$home/s"
export HOME="$home" XDG_CONFIG_HOME="$home/c" XDG_DATA_HOME="$home/d" XDG_CACHE_HOME="$home/k" \
  XDG_STATE_HOME="$home/s" NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory WEBKIT_DISABLE_COMPOSITING_MODE=1 \
  PM_MACHINE_REGISTRY_DIR=/dev/null/pm-machine
"$previewer/parchlet-markdown-preview-register" >/dev/null
