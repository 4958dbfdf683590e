#!/bin/bash
# The setup program at a terminal, played through tmux: whenever a window has closed over the
# setup dialog (the folder chooser, the component dialog, the folder question, the completion
# box), the screen must be exactly what a full redraw draws: no cut double-width character, no
# piece of a frame, no half-overwritten text.
#   terminal_setup_test.sh <setup program>
#
# The comparison: the screen once it is quiet (attributes included), then Tab, Ctrl-L (a full
# redraw) and Shift-Tab, which leave the focus where it was. The keys are handled in order, so the
# screen from before comes back only after the full redraw; unless it does, the screen as it was
# is not what a full redraw draws.
set -euo pipefail
program=$(realpath "$1")

. "$(dirname "$0")/../../platform/standin/tests/tmux_session.sh"

# A machine with the game's disc in q: and nothing installed; small files, so the copy is brief.
export WINDOWS_ROOT="$work/machine"
"$(dirname "$0")/../../scripts/make-demo-machine" setup "$WINDOWS_ROOT" "$program" --small
# The product's facts from the build's product_names beside the program, as make-demo-machine
# takes them.
use_product_names "$(dirname "$program")/product_names"

start_program 100 30 "WINDOWS_ROOT=$WINDOWS_ROOT" "$WINDOWS_ROOT/cdrom/setup"

screen() { tmux_ capture-pane -p -e 2>/dev/null; }

# The screen once it has stayed the same for a second, longer than the front end takes to show
# what the program changed, so that nothing the program still draws is taken for the screen.
quiet_screen() {
  local last now same=0
  last=$(screen)
  while [ $same -lt 10 ]; do
    wait_a_little "waiting for the screen to be quiet"
    now=$(screen)
    if [ "$now" = "$last" ]; then
      same=$((same + 1))
    else
      same=0
      last=$now
    fi
  done
  printf '%s' "$last"
}

# Waits until the screen differs from the one given.
wait_for_change() {
  while [ "$(screen)" = "$1" ]; do wait_a_little "waiting for a key to be handled"; done
}

expect_as_redrawn() {
  local before now give_up
  before=$(quiet_screen)
  tmux_ send-keys Tab
  wait_for_change "$before"
  tmux_ send-keys C-l BTab
  give_up=$((SECONDS + 10))
  while now=$(screen) && [ "$now" != "$before" ]; do
    if [ $SECONDS -ge $give_up ]; then
      # cat -v shows the attributes, so that a difference in them alone shows too.
      diff <(printf '%s\n' "$before" | cat -v) <(printf '%s\n' "$now" | cat -v) >&2 || true
      fail "$1: the screen differs from its full redraw (above: as it was < > as redrawn)"
    fi
    wait_a_little "waiting for the full redraw"
  done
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
focused_on_install=$(quiet_screen)
tmux_ send-keys Tab
wait_for_change "$focused_on_install"
expect_as_redrawn "the folder question and the completion box closed after the copy"

tmux_ send-keys Escape
code=$(exit_code)
[ "$code" = 0 ] || fail "exit code $code"
[ -f "$WINDOWS_ROOT/drive_c/Program Files/$installed_below/${install_files[1]}" ] || fail "nothing was installed"
echo "passed: every window closed back to the screen a full redraw draws"
