#!/bin/bash
# Plays a user at a terminal: runs a program of the stand-in under tmux in a fresh machine root,
# waits for its dialog, presses Enter, waits for the message box that follows, presses Enter,
# and expects the program to end with exit code 0.
#
# Usage: terminal_test.sh [--setup COMMAND]... PROGRAM DIALOG_TEXT BOX_TEXT
#   --setup  a bash command run before the program, with WINDOWS_ROOT already set (for example
#            the reg tool writing an install record); may be given more than once
set -euo pipefail

usage() {
  sed -n '6,8s/^# \{0,1\}//p' "$0" >&2
  exit 2
}

setups=()
while [ $# -gt 0 ] && [ "$1" = --setup ]; do
  [ $# -ge 2 ] || usage
  setups+=("$2")
  shift 2
done
[ $# -eq 3 ] || usage
program=$(realpath "$1")
dialog_text=$2
box_text=$3

. "$(dirname "$0")/tmux_session.sh"

export WINDOWS_ROOT="$work/machine"
export LANG=C.UTF-8
mkdir -p "$WINDOWS_ROOT"
for setup in "${setups[@]}"; do
  (cd "$work" && bash -c "$setup") || { echo "setup failed: $setup" >&2; exit 1; }
done

start_program 100 30 "WINDOWS_ROOT=$WINDOWS_ROOT" "$program"

wait_for_text "$dialog_text"
tmux_ send-keys Enter
wait_for_text "$box_text"
tmux_ send-keys Enter
code=$(exit_code)
[ "$code" = 0 ] || fail "exit code $code"
echo "passed: \"$dialog_text\", then \"$box_text\", then exit code 0"
