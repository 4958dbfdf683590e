#!/bin/bash
# Input that the plain protocol refuses, written through a pipe to the real updater: each line is
# refused whole with one line on standard error (numbers out of their bounds or missing, a NUL
# byte, bytes that are no UTF-8, shown escaped), the program never waits on such a line, and the
# commands around it are carried out as written.
#   plain_input_test.sh <update program> <product_names>
set -euo pipefail
program=$1
. "$(dirname "$0")/../../scripts/harness.sh"
use_product_names "$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
show_on_failure "$work/out" "$work/err"

# Without an install record the updater shows its dialog and waits; Cancel (2) ends it.
export WINDOWS_ROOT=$work/machine
mkdir -p "$WINDOWS_ROOT/drive_c/Game"
cp "$program" "$WINDOWS_ROOT/drive_c/Game/update"

rows=0
# The input (printf's format), then what standard error must say, exactly (printf's format too).
# The rows of `sleep -5` and of the NUL byte give the examples of docs/protocol.md.
while IFS='|' read -r input said; do
  rows=$((rows + 1))
  # The limit only keeps a program that waits on a line from hanging the run.
  code=0
  printf "$input" | timeout 60 "$WINDOWS_ROOT/drive_c/Game/update" > "$work/out" 2> "$work/err" ||
    code=$?
  [ "$code" != 124 ] || fail "$input: the program was still waiting after 60 s"
  [ "$code" = 0 ] || fail "$input: exit code $code"
  [ "$(tail -1 "$work/out")" = 'closed 105 2' ] || fail "$input: the dialog did not close"
  printf "$said" | cmp -s - "$work/err" || fail "$input: standard error says $(od -c "$work/err" | head -5)"
done <<'TABLE'
sleep -5\nclick 2\n|input line 1: sleep takes a whole number from 0 to 60000 (milliseconds), not "-5"\n
sleep 99999999999\nclick 2\n|input line 1: sleep takes a whole number from 0 to 60000 (milliseconds), not "99999999999"\n
sleep\nclick 2\n|input line 1: sleep takes a whole number from 0 to 60000 (milliseconds), and none was given\n
sleep 0\nclick 2\n|
sleep 60000x\nclick 2\n|input line 1: sleep takes a whole number from 0 to 60000 (milliseconds), not "60000x"\n
click 4294967298\nclick 2\n|input line 1: click takes a whole number from 0 to 65535 (a control's ID), not "4294967298"\n
click -2\nclick 2\n|input line 1: click takes a whole number from 0 to 65535 (a control's ID), not "-2"\n
click 2\0x\nclick 2\n|input line 1: a NUL byte in "click 2\\x00x"; the line is not carried out\n
clik \377\033[2J\nclick 2\n|input line 1: cannot read "clik \\xFF\\x1B[2J"\n
TABLE
echo "refused input: $rows rows, each line refused whole with its reason, none waited on"
