#!/usr/bin/env bash
# The vault scan beside ripgrep, each as a whole process in a fresh start over the same
# generated vault: single-threaded against `rg -j1`, then with threads against rg with
# its own. Needs ripgrep (`apt-get install ripgrep`); the vault is generated once.
#   bench/vault_scan.sh [build dir] [vault folder] [runs]   (defaults: build, /tmp/velled-bench-vault, 7)
set -euo pipefail

BUILD=${1:-build}
VAULT=${2:-/tmp/velled-bench-vault}
RUNS=${3:-7}
SCAN="$BUILD/bench/velled_vault_scan"
[ -x "$SCAN" ] || { echo "vault_scan: build $SCAN first" >&2; exit 1; }
command -v rg >/dev/null || { echo "vault_scan: ripgrep (rg) is not installed" >&2; exit 1; }
[ -d "$VAULT" ] || "$SCAN" make "$VAULT" 10000

PATTERN='^- \[ \] .*\S'
scan1() { "$SCAN" scan "$VAULT" 1; }
scanN() { "$SCAN" scan "$VAULT"; }
rg1() { rg -j1 --no-heading --line-number --glob '*.md' --regexp "$PATTERN" "$VAULT"; }
rgN() { rg --no-heading --line-number --glob '*.md' --regexp "$PATTERN" "$VAULT"; }

# One whole run: wall and CPU (user + system) milliseconds and the lines printed, the
# output going to a file for both alike.
OUT=$(mktemp)
trap 'rm -f "$OUT"' EXIT
timed() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$1" >"$OUT"; } 2>&1 )
  read -r real user sys <<<"$t"
  awk -v r="$real" -v u="$user" -v s="$sys" -v n="$(wc -l <"$OUT")" 'BEGIN { printf "%.0f %.0f %d\n", r * 1000, (u + s) * 1000, n }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "vault: $VAULT ($(find "$VAULT" -name '*.md' | wc -l) notes, $(du -sh --exclude=.obsidian "$VAULT" | cut -f1))"
# One untimed pass each so every side reads from the page cache.
for f in scan1 rg1; do "$f" >/dev/null; done
declare -A wall cpu lines
for ((i = 0; i < RUNS; i++)); do
  for f in scan1 rg1 scanN rgN; do
    read -r w c n < <(timed "$f")
    wall[$f]+="$w "
    cpu[$f]+="$c "
    lines[$f]=$n
  done
done
declare -A mw mc
for f in scan1 rg1 scanN rgN; do
  mw[$f]=$(tr ' ' '\n' <<<"${wall[$f]}" | grep . | median)
  mc[$f]=$(tr ' ' '\n' <<<"${cpu[$f]}" | grep . | median)
  printf '%-6s median of %d runs: %7.0f ms wall, %7.0f ms CPU, %s lines\n' "$f" "$RUNS" "${mw[$f]}" "${mc[$f]}" "${lines[$f]}"
done
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "single-threaded: scan / rg -j1 = $(ratio "${mw[scan1]}" "${mw[rg1]}") x wall, $(ratio "${mc[scan1]}" "${mc[rg1]}") x CPU (goal: 1.2 x or less)"
echo "threaded:        scan / rg     = $(ratio "${mw[scanN]}" "${mw[rgN]}") x wall, $(ratio "${mc[scanN]}" "${mc[rgN]}") x CPU (goal: under 1 x wall)"
