#!/bin/bash
# scripts/demo-setup as a user at a terminal runs it and closes the setup without installing
# (Escape): the demo ends saying in its own words that nothing is installed, with no error of the
# reg tool. Run in a user's copy of the project whose build is the one under test.
#   demo_setup_closed_test.sh <setup> <reg> <product_names>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../platform/standin/tests/tmux_session.sh"
. "$here/user_tree.sh"
tree=$work/tree
make_user_tree "$tree" release/setup="$1" release/platform/reg="$2" release/product_names="$3"
mkdir -p "$work/home"

tmux_ new-session -d -x 100 -y 32 \
  "cd $(printf %q "$tree") && env LANG=C.UTF-8 HOME=$(printf %q "$work/home") \
   PATH=$(printf %q "$tree/.user-bin:$PATH") DEMO_ROOT=$(printf %q "$work/machine") $ncurses_leaks \
   scripts/demo-setup 2>$(printf %q "$work/stderr"); echo \$? > $(printf %q "$work/exit-code.part") \
   && mv $(printf %q "$work/exit-code.part") $(printf %q "$work/exit-code"); sleep 600"
wait_for_text "インストール先"
tmux_ send-keys Escape
code=$(exit_code)
[ "$code" = 0 ] || fail "scripts/demo-setup ended with $code"
tmux_ capture-pane -p -J -S - > "$work/screen"
show_on_failure "$work/screen"
grep -qF "Nothing installed in $work/machine/drive_c/Program Files/VANTRE/VELMORANT." "$work/screen" ||
  fail "the demo does not say that nothing was installed"
grep -qxF "No install record: the game is not installed." "$work/screen" ||
  fail "the demo does not say that there is no install record"
if grep -q 'ERROR' "$work/screen" "$work/stderr"; then fail "an error was shown"; fi
echo "scripts/demo-setup closed without an install: it says that the game is not installed"
