#!/usr/bin/env bash
# Starts the real program with its own folders, checks that it creates its data folder
# and stops with code 0 on SIGTERM.
set -u
binary="$1"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
       XDG_STATE_HOME="$root/state" XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
export DBUS_SESSION_BUS_ADDRESS=disabled:
"$binary" >"$root/out.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do
  [ -d "$XDG_DATA_HOME/Velled" ] && grep -q "starting" "$root/out.log" && break
  sleep 0.1
done
if [ ! -d "$XDG_DATA_HOME/Velled" ]; then
  echo "data folder was not created"; cat "$root/out.log"; kill -9 $pid; exit 1
fi
kill -TERM $pid
wait $pid
code=$?
cat "$root/out.log"
if [ $code -ne 0 ]; then echo "exit code $code"; exit 1; fi
grep -q "stopped" "$root/out.log" || { echo "no clean stop"; exit 1; }
