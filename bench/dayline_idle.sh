#!/usr/bin/env bash
# What the day-line adds to the pill at rest: two hosts side by side on one X server of
# their own, the pill alone and the pill with the day-line, measured over the same
# minutes: CPU as a share of one core (nanoseconds from every thread's schedstat) and
# resident memory.
#   bench/dayline_idle.sh [build dir] [seconds]   (defaults: build, 300)
set -euo pipefail

BUILD=${1:-build}
SECONDS_TO_RUN=${2:-300}
WARMUP=10
HOST="$BUILD/bench/velled_pill_idle_host"
[ -x "$HOST" ] || { echo "dayline_idle: build $HOST first" >&2; exit 1; }

# Every thread's time on a CPU, in nanoseconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat | awk '{s += $1} END {printf "%.0f\n", s}'; }
rss() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

run() {
  "$HOST" $((SECONDS_TO_RUN + WARMUP + 5)) >/dev/null 2>&1 &
  ALONE=$!
  PILL_WITH_DAYLINE=1 "$HOST" $((SECONDS_TO_RUN + WARMUP + 5)) >/dev/null 2>&1 &
  BOTH=$!
  trap 'kill $ALONE $BOTH 2>/dev/null || true' EXIT
  local alone=$ALONE both=$BOTH
  sleep "$WARMUP"
  local a0 b0 t0 a1 b1 t1
  a0=$(cpu_ns $alone); b0=$(cpu_ns $both); t0=$(date +%s.%N)
  sleep "$SECONDS_TO_RUN"
  a1=$(cpu_ns $alone); b1=$(cpu_ns $both); t1=$(date +%s.%N)
  local ra rb; ra=$(rss $alone); rb=$(rss $both)
  awk -v a0="$a0" -v a1="$a1" -v b0="$b0" -v b1="$b1" -v t0="$t0" -v t1="$t1" \
      -v ra="$ra" -v rb="$rb" 'BEGIN {
    s = t1 - t0
    ca = (a1 - a0) / 1e9 / s * 100; cb = (b1 - b0) / 1e9 / s * 100
    printf "over %.0f s: pill alone cpu %.4f %% of one core, resident %.1f MB\n", s, ca, ra / 1024
    printf "over %.0f s: pill + day-line cpu %.4f %% of one core, resident %.1f MB\n", s, cb, rb / 1024
    printf "day-line adds cpu %.4f %% of one core, resident %.1f MB\n", cb - ca, (rb - ra) / 1024
  }'
  kill $alone $both 2>/dev/null || true
  wait $alone $both 2>/dev/null || true
}

if [ "${PILL_IDLE_INSIDE:-0}" = 1 ]; then
  run
else
  PILL_IDLE_INSIDE=1 xvfb-run -a -s "-screen 0 1440x900x24" "$0" "$BUILD" "$SECONDS_TO_RUN"
fi
