#!/bin/bash
# Runs one test script for CTest, with a work folder of its own in the build tree and a time limit
# under the test's TIMEOUT. CTest ends a test that outlives its TIMEOUT with SIGKILL, which no
# trap of the script sees and which misses the tmux servers (they leave the process tree). The
# limit here comes first, with SIGTERM to the script and to everything it started, so that the
# script's traps clean up; a script still running a grace period later gets SIGKILL; what is
# still left, the clearing of the folder removes, here at the end or, after CTest's SIGKILL, at
# the test's next run.
#   script_test.sh TIMEOUT WORK-FOLDER SCRIPT [ARGUMENT]...
# TIMEOUT is the test's own, in seconds; the script's limit keeps the grace and the clearing
# within it.
set -uo pipefail
grace=10
clearing=20
seconds=$(($1 - grace - clearing))
work=$2
shift 2
((seconds > 0)) || { echo "script_test.sh: a TIMEOUT of $((seconds + grace + clearing)) s leaves the script no time" >&2; exit 2; }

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
started=$SECONDS
timeout --kill-after=$grace "$seconds" bash "$@" || code=$?
# 124: the script ended on SIGTERM at the limit; 137: it had to be killed after the grace as well
# (or something else killed it, which the time it ran tells apart).
if [ $code = 124 ]; then
  echo "TIMED OUT after $seconds s: the lines above show how far the script came"
elif [ $code = 137 ] && ((SECONDS - started >= seconds)); then
  echo "TIMED OUT after $seconds s, and killed $grace s later: the lines above show how far the script came; its cleanup did not end"
fi
clear_work
exit $code
