# The tmux session of a terminal test, sourced by the test: a private tmux server on a socket in a
# fresh work folder, both gone when the test ends.
# Long enough for a slow sanitizer build; a program that never shows what is awaited fails.
patience=60
work=$(mktemp -d)
socket="$work/tmux.socket"
tmux_() { tmux -S "$socket" -f /dev/null "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
