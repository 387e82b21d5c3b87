#!/usr/bin/env bash
# What the pill costs while a Folvin runs and nobody touches it: CPU as a share of one
# core and resident memory of the host program, on an X server of its own.
#   bench/pill_idle.sh [build dir] [seconds]   (defaults: build, 300)
set -euo pipefail

BUILD=${1:-build}
SECONDS_TO_RUN=${2:-300}
WARMUP=10
HOST="$BUILD/bench/velled_pill_idle_host"
[ -x "$HOST" ] || { echo "pill_idle: build $HOST first" >&2; exit 1; }

run() {
  "$HOST" $((SECONDS_TO_RUN + WARMUP + 5)) >/dev/null &
  local pid=$!
  PID=$pid; trap 'kill $PID 2>/dev/null || true' EXIT
  sleep "$WARMUP"
  local tick; tick=$(getconf CLK_TCK)
  local start; start=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  local t0; t0=$(date +%s.%N)
  sleep "$SECONDS_TO_RUN"
  local end; end=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  local t1; t1=$(date +%s.%N)
  local rss; rss=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status")
  awk -v a="$start" -v b="$end" -v t0="$t0" -v t1="$t1" -v hz="$tick" -v rss="$rss" 'BEGIN {
    cpu = (b - a) / hz / (t1 - t0) * 100
    printf "pill idle over %.0f s: cpu %.3f %% of one core, resident %.1f MB\n", t1 - t0, cpu, rss / 1024
  }'
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# Inside its own X server (xvfb-run starts this script again there), or on the
# display at hand when PILL_IDLE_OWN_SERVER=0.
if [ "${PILL_IDLE_INSIDE:-0}" = 1 ] || { [ -n "${DISPLAY:-}" ] && [ "${PILL_IDLE_OWN_SERVER:-1}" = 0 ]; }; then
  run
else
  PILL_IDLE_INSIDE=1 xvfb-run -a -s "-screen 0 1440x900x24" "$0" "$BUILD" "$SECONDS_TO_RUN"
fi
