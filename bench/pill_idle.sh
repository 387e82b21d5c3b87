#!/usr/bin/env bash
# What the pill costs while a Folvin runs with the rhythm on and nobody touches it, beside
# a bare Qt Widgets window measured over the same minutes on the same X server: CPU as a
# share of one core and resident memory of each program. Both run at once, so a busy
# machine weighs on both alike.
#   bench/pill_idle.sh [build dir] [seconds]   (defaults: build, 600)
set -euo pipefail

BUILD=${1:-build}
SECONDS_TO_RUN=${2:-600}
WARMUP=10
HOST="$BUILD/bench/velled_pill_idle_host"
BARE="$BUILD/bench/velled_bare_window"
for program in "$HOST" "$BARE"; do
  [ -x "$program" ] || { echo "pill_idle: build $program first" >&2; exit 1; }
done

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
resident() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }

run() {
  "$HOST" $((SECONDS_TO_RUN + WARMUP + 5)) >/dev/null &
  local pill=$!
  "$BARE" $((SECONDS_TO_RUN + WARMUP + 5)) >/dev/null &
  local bare=$!
  PIDS="$pill $bare"; trap 'kill $PIDS 2>/dev/null || true' EXIT
  sleep "$WARMUP"
  local hz; hz=$(getconf CLK_TCK)
  local p0 b0 t0 p1 b1 t1
  p0=$(ticks "$pill"); b0=$(ticks "$bare"); t0=$(date +%s.%N)
  sleep "$SECONDS_TO_RUN"
  p1=$(ticks "$pill"); b1=$(ticks "$bare"); t1=$(date +%s.%N)
  local prss brss; prss=$(resident "$pill"); brss=$(resident "$bare")
  awk -v p0="$p0" -v p1="$p1" -v b0="$b0" -v b1="$b1" -v t0="$t0" -v t1="$t1" -v hz="$hz" \
      -v prss="$prss" -v brss="$brss" 'BEGIN {
    span = t1 - t0
    pill = (p1 - p0) / hz / span * 100
    bare = (b1 - b0) / hz / span * 100
    printf "over %.0f s: pill %.3f %% of one core (%.1f MB resident), bare window %.3f %% (%.1f MB), difference %.3f points\n",
           span, pill, prss / 1024, bare, brss / 1024, pill - bare
  }'
  kill "$pill" "$bare" 2>/dev/null || true
  wait "$pill" "$bare" 2>/dev/null || true
}

# Inside its own X server (xvfb-run starts this script again there), or on the
# display at hand when PILL_IDLE_OWN_SERVER=0.
if [ "${PILL_IDLE_INSIDE:-0}" = 1 ] || { [ -n "${DISPLAY:-}" ] && [ "${PILL_IDLE_OWN_SERVER:-1}" = 0 ]; }; then
  run
else
  PILL_IDLE_INSIDE=1 xvfb-run -a -s "-screen 0 1440x900x24" "$0" "$BUILD" "$SECONDS_TO_RUN"
fi
