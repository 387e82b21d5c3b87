#!/usr/bin/env bash
# How long the program takes to put the pill on screen beside a bare Qt Widgets window,
# runs of the two taking turns on one X server of their own: from the start of the
# process to its first mapped window. The program starts as a returning user's would
# (onboarding done) in folders of its own; no session bus, as in the tests.
#   bench/startup.sh [build dir] [runs]   (defaults: build, 15)
set -euo pipefail

BUILD=${1:-build}
RUNS=${2:-15}
WATCH="$BUILD/bench/velled_map_watch"
BARE="$BUILD/bench/velled_bare_window"
VELLED="$BUILD/src/velled"
for program in "$WATCH" "$BARE" "$VELLED"; do
  [ -x "$program" ] || { echo "startup: build $program first" >&2; exit 1; }
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run() {
  ROOT=$(mktemp -d)
  trap 'rm -rf "$ROOT"' EXIT
  local root=$ROOT
  for sub in home config data state cache run; do mkdir -p "$root/$sub"; chmod 700 "$root/$sub"; done
  mkdir -p "$root/config/Velled"
  printf '[General]\nVelled.Onboarding.completed=true\n' >"$root/config/Velled/Velled.conf"
  local bare=() pill=()
  for ((i = 0; i < RUNS; i++)); do
    bare+=("$("$WATCH" "$BARE")")
    pill+=("$(HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data XDG_STATE_HOME=$root/state \
      XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run DBUS_SESSION_BUS_ADDRESS=disabled: "$WATCH" "$VELLED")")
  done
  local mb mp
  mb=$(printf '%s\n' "${bare[@]}" | median)
  mp=$(printf '%s\n' "${pill[@]}" | median)
  echo "libraries loaded: velled $(LD_TRACE_LOADED_OBJECTS=1 "$VELLED" | wc -l), bare window $(LD_TRACE_LOADED_OBJECTS=1 "$BARE" | wc -l)"
  awk -v b="$mb" -v p="$mp" -v n="$RUNS" 'BEGIN {
    printf "time to map, median of %d: pill %.1f ms, bare window %.1f ms, ratio %.2f x (goal: 1.15 x or less)\n", n, p, b, p / b
  }'
}

if [ "${STARTUP_INSIDE:-0}" = 1 ]; then
  run
else
  STARTUP_INSIDE=1 xvfb-run -a -s "-screen 0 1440x900x24" "$0" "$BUILD" "$RUNS"
fi
