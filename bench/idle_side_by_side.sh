#!/usr/bin/env bash
# Several idle programs on one X server of their own, measured over the same minutes:
# a bare Qt Widgets window and the pill host in the variants given (environment
# settings of bench/PillIdleHost.cpp), each with its CPU as a share of one core
# (nanoseconds from every thread's schedstat) and its resident memory.
#   bench/idle_side_by_side.sh [build dir] [seconds] [variant ...]
# A variant is a label and its settings, e.g. "diagnostics:PILL_DIAGNOSTICS=1" or
# "still:PILL_NO_ANIM=1,PILL_RHYTHM_OFF=1"; "pill:" is the pill as the user sees it, and
# PILL_HOST=<program> runs another build's host (an earlier version, side by side).
# Default variants: the pill, the pill with self-diagnostics, the pill with the day-line.
set -euo pipefail

BUILD=${1:-build}
SECONDS_TO_RUN=${2:-300}
shift $(($# < 2 ? $# : 2))
VARIANTS=("$@")
[ ${#VARIANTS[@]} -gt 0 ] || VARIANTS=("pill:" "diagnostics:PILL_DIAGNOSTICS=1" "day-line:PILL_WITH_DAYLINE=1")
# Pool threads that served the start-up end after 30 s without work, and a thread that
# ends takes its time out of the sum: the count starts once they are gone.
WARMUP=${IDLE_WARMUP:-40}
HOST="$BUILD/bench/velled_pill_idle_host"
BARE="$BUILD/bench/velled_bare_window"
for program in "$HOST" "$BARE"; do
  [ -x "$program" ] || { echo "idle_side_by_side: build $program first" >&2; exit 1; }
done

cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {printf "%.0f\n", s}'; }
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

run() {
  local lifetime=$((SECONDS_TO_RUN + WARMUP + 5))
  local labels=("bare window") pids=()
  "$BARE" "$lifetime" >/dev/null 2>&1 &
  pids+=($!)
  for variant in "${VARIANTS[@]}"; do
    labels+=("${variant%%:*}")
    local settings=${variant#*:} host=$HOST kv
    for kv in ${settings//,/ }; do
      case $kv in PILL_HOST=*) host=${kv#PILL_HOST=} ;; esac
    done
    env ${settings//,/ } "$host" "$lifetime" >/dev/null 2>&1 &
    pids+=($!)
  done
  PIDS="${pids[*]}"; trap 'kill $PIDS 2>/dev/null || true' EXIT
  sleep "$WARMUP"
  local before=() after=() t0 t1
  for p in "${pids[@]}"; do before+=("$(cpu_ns "$p")"); done
  t0=$(date +%s.%N)
  sleep "$SECONDS_TO_RUN"
  for p in "${pids[@]}"; do after+=("$(cpu_ns "$p")"); done
  t1=$(date +%s.%N)
  echo "over $(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.0f", b - a}') s, load average $(cut -d' ' -f1-3 /proc/loadavg):"
  local bare=""
  for i in "${!pids[@]}"; do
    local share
    share=$(awk -v a="${before[$i]}" -v b="${after[$i]}" -v t0="$t0" -v t1="$t1" \
      'BEGIN {printf "%.4f", (b - a) / 1e9 / (t1 - t0) * 100}')
    [ -n "$bare" ] || bare=$share
    awk -v l="${labels[$i]}" -v s="$share" -v b="$bare" -v r="$(rss "${pids[$i]}")" \
      'BEGIN {printf "  %-14s %.4f %% of one core (%+.4f points against the bare window), %.1f MB resident\n", l, s, s - b, r / 1024}'
  done
  kill "${pids[@]}" 2>/dev/null || true
  wait "${pids[@]}" 2>/dev/null || true
}

if [ "${PILL_IDLE_INSIDE:-0}" = 1 ]; then
  run
else
  PILL_IDLE_INSIDE=1 xvfb-run -a -s "-screen 0 1440x900x24" "$0" "$BUILD" "$SECONDS_TO_RUN" "${VARIANTS[@]}"
fi
