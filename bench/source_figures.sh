#!/usr/bin/env bash
# The Notion, Trello and reminders figures of several builds side by side in one run, so
# build types (or a build before and after a change) are compared under the same load.
# Each argument is a build folder (its bench/ holds the programs) or a folder holding the
# programs themselves; the load average is printed before and after each program.
#   bench/source_figures.sh [repetitions] dir...   (e.g. 5 build-perf build-rel)
set -euo pipefail

REPS=5
if [[ ${1:-} =~ ^[0-9]+$ ]]; then REPS=$1; shift; fi
[ $# -gt 0 ] || { echo "usage: $0 [repetitions] build-dir..." >&2; exit 1; }

program() {
  local dir=$1 name=$2
  if [ -x "$dir/bench/$name" ]; then echo "$dir/bench/$name"; else echo "$dir/$name"; fi
}

for dir in "$@"; do
  for name in velled_notion_bench velled_trello_reminders_bench; do
    exe=$(program "$dir" "$name")
    [ -x "$exe" ] || { echo "source_figures: no $exe" >&2; exit 1; }
    echo "== $exe  (load: $(cut -d' ' -f1-3 /proc/loadavg))"
    QT_QPA_PLATFORM=offscreen "$exe" --benchmark_repetitions="$REPS" --benchmark_report_aggregates_only=true \
      2>/dev/null | grep -E '_(median|stddev) ' | grep -v stddev || true
  done
done
echo "== done (load: $(cut -d' ' -f1-3 /proc/loadavg))"
