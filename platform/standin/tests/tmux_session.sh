# The tmux session of a terminal test, sourced by the test: a private tmux server on a socket in a
# fresh work folder, both gone when the test ends, and the waits for what the screen shows.
. "$(dirname "${BASH_SOURCE[0]}")/../../../scripts/harness.sh"
# Long enough for a slow sanitizer build; a program that never shows what is awaited fails.
patience=60
deadline=$((SECONDS + patience))
work=$(mktemp -d)
socket="$work/tmux.socket"
tmux_() { tmux -S "$socket" -f /dev/null "$@"; }
# The leak checker's option for the programs a terminal test runs: ncurses keeps one block that a
# program whose terminal reached its end cannot free (see ncurses_leaks.supp).
ncurses_leaks="LSAN_OPTIONS=suppressions=$(printf %q "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/ncurses_leaks.supp")"
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a program in a new session of the given size, in the work folder: its standard error
# goes to $work/stderr (a sanitizer's report stays readable there and does not write over the
# screen), and once it has ended its exit code is in $work/exit-code, written whole so that no
# wait reads half of it. The pane stays open after the end, showing the screen the program gave
# back.
#   start_program <columns> <rows> [NAME=VALUE]... <program>
start_program() {
  local columns=$1 rows=$2 command="" word
  shift 2
  for word in "$@"; do command+=" $(printf %q "$word")"; done
  rm -f "$work/exit-code" "$work/stderr"
  tmux_ new-session -d -x "$columns" -y "$rows" \
    "cd $(printf %q "$work") && env LANG=C.UTF-8 $ncurses_leaks$command 2>stderr; \
     echo \$? >exit-code.part && mv exit-code.part exit-code; sleep 600"
}

# A failure shows the screen and the program's standard error, which is expected in
# $work/stderr (and its exit code in $work/exit-code).
show_screen() {
  echo "--- screen:"
  tmux_ capture-pane -p 2>/dev/null || echo "(the session has ended)"
}
on_failure show_screen
show_on_failure "$work/stderr"

# One step of a wait: fails when the program has ended or the patience is over.
wait_a_little() {
  [ -e "$work/exit-code" ] && fail "the program ended (exit code $(cat "$work/exit-code")) $1"
  tmux_ has-session 2>/dev/null || fail "the session ended $1"
  [ $SECONDS -lt $deadline ] || fail "timed out after ${patience} s $1"
  sleep 0.1
}
wait_for_text() {
  until tmux_ capture-pane -p 2>/dev/null | grep -qF -- "$1"; do wait_a_little "waiting for \"$1\""; done
}
wait_for_no_text() {
  while tmux_ capture-pane -p 2>/dev/null | grep -qF -- "$1"; do wait_a_little "waiting for \"$1\" to go"; done
}
# Waits for the program's end and returns its exit code.
exit_code() {
  until [ -e "$work/exit-code" ]; do
    [ $SECONDS -lt $deadline ] || fail "the program did not end within ${patience} s"
    sleep 0.1
  done
  cat "$work/exit-code"
}
