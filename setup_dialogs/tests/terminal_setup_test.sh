#!/bin/bash
# The setup program at a terminal, played through tmux: whenever a window has closed over the
# setup dialog (the folder chooser, the component dialog, the folder question, the completion
# box), the screen must be exactly what a full redraw draws: no cut double-width character, no
# piece of a frame, no half-overwritten text.
#   terminal_setup_test.sh <setup program>
#
# The comparison: the screen as it is (attributes included), then Tab, Ctrl-L (a full redraw)
# and Shift-Tab, which leave the focus where it was; the keys are handled in order, so once the
# screen has changed after Shift-Tab the full redraw lies behind it, and the screen must be the
# one from before.
set -euo pipefail
program=$(realpath "$1")

. "$(dirname "$0")/../../platform/standin/tests/tmux_session.sh"

# A machine with the game's disc in q: and nothing installed; small files, so the copy is brief.
export WINDOWS_ROOT="$work/machine"
"$(dirname "$0")/../../scripts/make-demo-machine" setup "$WINDOWS_ROOT" "$program" --small

# The program's standard error goes to a file: a sanitizer's report stays readable there and
# does not write over the screen.
tmux_ new-session -d -x 100 -y 30 \
  "cd $(printf %q "$work") && env LANG=C.UTF-8 WINDOWS_ROOT=$(printf %q "$WINDOWS_ROOT") \
   $(printf %q "$WINDOWS_ROOT/cdrom/setup") 2>stderr; \
   echo \$? >exit-code.part && mv exit-code.part exit-code"

screen() { tmux_ capture-pane -p -e 2>/dev/null; }

# The screen once two captures in a row agree.
settled_screen() {
  local last now
  last=$(screen)
  while now=$(screen) && [ "$now" != "$last" ]; do
    last=$now
    wait_a_little "waiting for the screen to settle"
  done
  printf '%s' "$now"
}

# Waits until the screen differs from the one given.
wait_for_change() {
  while [ "$(screen)" = "$1" ]; do wait_a_little "waiting for a key to be handled"; done
}

expect_as_redrawn() {
  local before moved after
  before=$(settled_screen)
  tmux_ send-keys Tab
  wait_for_change "$before"
  moved=$(settled_screen)
  tmux_ send-keys C-l BTab
  wait_for_change "$moved"
  after=$(settled_screen)
  if [ "$after" != "$before" ]; then
    diff <(printf '%s\n' "$before" | sed 's/\x1b\[[0-9;]*m//g') \
      <(printf '%s\n' "$after" | sed 's/\x1b\[[0-9;]*m//g') >&2 || true
    fail "$1: the screen differs from its full redraw (above: as it was < > as redrawn)"
  fi
  echo "as redrawn: $1"
}

wait_for_text "インストール先"
expect_as_redrawn "the setup dialog"

# Browse is the last tab stop, one back from Install; Escape cancels the folder chooser.
tmux_ send-keys BTab Space
wait_for_text "フォルダーの参照"
tmux_ send-keys Escape
wait_for_no_text "フォルダーの参照"
expect_as_redrawn "the folder chooser closed"

# Install, then OK in the component dialog: the folder question opens where it was.
tmux_ send-keys Tab Space
wait_for_text "インストールする項目の選択"
tmux_ send-keys Enter
wait_for_text "フォルダを作成します"
expect_as_redrawn "the component dialog closed, the folder question open"

tmux_ send-keys y
wait_for_text "[ OK ]"
tmux_ send-keys Enter
wait_for_no_text "[ OK ]"
# The focus stays on Install, which the finished install disabled; from there Tab and Shift-Tab
# would not come back to it, so one Tab first puts it on a button that takes the focus.
focused_on_install=$(settled_screen)
tmux_ send-keys Tab
wait_for_change "$focused_on_install"
expect_as_redrawn "the folder question and the completion box closed after the copy"

tmux_ send-keys Escape
code=$(exit_code)
[ "$code" = 0 ] || fail "exit code $code"
[ -f "$WINDOWS_ROOT/drive_c/Program Files/VANTRE/VELMORANT/zom.pac" ] || fail "nothing was installed"
echo "passed: every window closed back to the screen a full redraw draws"
