#!/bin/bash
# Runs one test script for CTest, with a work folder of its own in the build tree and a time limit
# under the test's TIMEOUT. CTest ends a test that outlives its TIMEOUT with SIGKILL, which no
# trap of the script sees and which misses the tmux servers (they leave the process tree). This
# limit comes first, with SIGTERM to the script and to everything it started, so that the
# script's traps clean up; what is still left, the clearing of the folder removes, here at the
# end or, after a SIGKILL, at the test's next run.
#   script_test.sh SECONDS WORK-FOLDER SCRIPT [ARGUMENT]...
set -uo pipefail
seconds=$1
work=$2
shift 2

clear_work() {
  local socket
  # A tmux server outlives the script that started it; its socket names it.
  while IFS= read -r -d '' socket; do
    tmux -S "$socket" kill-server 2>/dev/null || true
  done < <(find "$work" -type s -print0 2>/dev/null)
  rm -rf "$work"
}

clear_work
mkdir -p "$work"
# mktemp makes the script's folders here.
export TMPDIR=$work
code=0
timeout --kill-after=10 "$seconds" bash "$@" || code=$?
[ $code != 124 ] || echo "TIMED OUT after ${seconds} s: the lines above show how far the script came"
clear_work
exit $code
