#!/usr/bin/env bash
# How long the program takes to put the pill on screen beside a bare Qt Widgets window,
# runs of the two taking turns on one X server of their own: from the start of the
# process to the mapping of its pill's window (of the bare program's first window, and of
# the morning screen's). The program starts as a returning user's would
# (onboarding done, today's day begun, so the pill is what comes up) in folders of its
# own; no session bus, as in the tests, and the bare window started the same way. A third program in the same turns is the first
# start of a day, which brings up the morning screen instead; a fourth, the bare window
# holding one line of text (what showing any text costs a Qt window before it is mapped).
#   bench/startup.sh [build dir] [runs] [other velled]   (defaults: build, 15)
# With another build's program as the third argument, its pill takes turns too (an
# earlier version, side by side).
set -euo pipefail

BUILD=${1:-build}
RUNS=${2:-15}
OTHER=${3:-}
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
  local now
  now=$(date -u +%Y-%m-%dT%H:%M:%S.000Z)
  local begun="[General]\nVelled.Onboarding.completed=true\nVelled.DayStart.DayState=active\n"
  begun+="Velled.DayStart.LastShownDate=$now\nVelled.DayStart.StateDate=$now\n"
  local bare=() pill=() morning=() other=() text=()
  # start <window title or ""> <program>
  start() {
    MAP_WATCH_TITLE=$1 HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data XDG_STATE_HOME=$root/state \
      XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run DBUS_SESSION_BUS_ADDRESS=disabled: "$WATCH" "$2" 2>/dev/null |
      grep -E '^[0-9.]+$' # the watcher's figure, without what the program printed to the same pipe
  }
  for ((i = 0; i < RUNS; i++)); do
    # The text window goes first in one round and last in the next.
    if ((i % 2)); then text+=("$(BARE_WINDOW_TEXT=1 start "" "$BARE")"); fi
    bare+=("$(start "" "$BARE")")
    printf "$begun" >"$root/config/Velled/Velled.conf"
    # The second of two starts in a row is a few ms slower: the two take turns going first.
    if [ -n "$OTHER" ] && ((i % 2)); then
      other+=("$(start "Velled Pill" "$OTHER")")
    fi
    pill+=("$(start "Velled Pill" "$VELLED")")
    if [ -n "$OTHER" ] && ! ((i % 2)); then
      other+=("$(start "Velled Pill" "$OTHER")")
    fi
    printf '[General]\nVelled.Onboarding.completed=true\n' >"$root/config/Velled/Velled.conf"
    morning+=("$(start "Good morning" "$VELLED")")
    if ! ((i % 2)); then text+=("$(BARE_WINDOW_TEXT=1 start "" "$BARE")"); fi
  done
  local mb mp mm mt
  mb=$(printf '%s\n' "${bare[@]}" | median)
  mt=$(printf '%s\n' "${text[@]}" | median)
  mp=$(printf '%s\n' "${pill[@]}" | median)
  mm=$(printf '%s\n' "${morning[@]}" | median)
  echo "libraries loaded: velled $(LD_TRACE_LOADED_OBJECTS=1 "$VELLED" | wc -l), bare window $(LD_TRACE_LOADED_OBJECTS=1 "$BARE" | wc -l)"
  awk -v b="$mb" -v p="$mp" -v m="$mm" -v t="$mt" -v n="$RUNS" 'BEGIN {
    printf "time to map, median of %d: pill %.1f ms, bare window %.1f ms, ratio %.2f x (goal: 1.15 x or less)\n", n, p, b, p / b
    printf "first start of a day (the morning screen): %.1f ms, ratio %.2f x\n", m, m / b
    printf "bare window with one line of text: %.1f ms, ratio %.2f x\n", t, t / b
  }'
  local textdiffs=()
  for ((i = 0; i < RUNS; i++)); do
    textdiffs+=("$(awk -v p="${pill[i]}" -v t="${text[i]}" 'BEGIN { printf "%.1f", p - t }')")
  done
  echo "paired: the pill minus the window with text, median $(printf '%s\n' "${textdiffs[@]}" | median) ms"
  if [ -n "$OTHER" ]; then
    local mo
    mo=$(printf '%s\n' "${other[@]}" | median)
    awk -v b="$mb" -v o="$mo" -v name="$OTHER" 'BEGIN { printf "%s: pill %.1f ms, ratio %.2f x\n", name, o, o / b }'
    # Medians of single starts move from minute to minute; the two pills of one round do not.
    local diffs=() sooner=0
    for ((i = 0; i < RUNS; i++)); do
      diffs+=("$(awk -v p="${pill[i]}" -v o="${other[i]}" 'BEGIN { printf "%.1f", p - o }')")
      awk -v d="${diffs[i]}" 'BEGIN { exit !(d < 0) }' && sooner=$((sooner + 1))
    done
    echo "paired: this pill minus that one, median $(printf '%s\n' "${diffs[@]}" | median) ms; sooner in $sooner of $RUNS rounds"
  fi
}

if [ "${STARTUP_INSIDE:-0}" = 1 ]; then
  run
else
  STARTUP_INSIDE=1 xvfb-run -a -s "-screen 0 1440x900x24" "$0" "$BUILD" "$RUNS" "$OTHER"
fi
