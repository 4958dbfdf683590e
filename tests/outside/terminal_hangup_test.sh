#!/bin/bash
# The setup program at a terminal that closes during an install's copy, played through tmux: the
# program gets SIGHUP and a terminal that is gone; it must undo the install and end, neither
# hanging nor writing on, and leave no listed file, temporary file, record or Start-menu link.
#   terminal_hangup_test.sh <setup program> <reg program> <product_names>
set -euo pipefail
program=$(realpath "$1")
reg=$(realpath "$2")

. "$(dirname "$0")/../../platform/standin/tests/tmux_session.sh"
use_product_names "$(realpath "$3")"

export WINDOWS_ROOT="$work/machine"
make_standin_machine "$WINDOWS_ROOT" "$reg"
# A slow disc, so that the copy is under way when the terminal closes.
echo 'delay fread 20' >> "$WINDOWS_ROOT/settings"
zeros() { head -c 70000 /dev/zero > "$2"; }
fill_disc "$WINDOWS_ROOT/cdrom" zeros
disc="$WINDOWS_ROOT/cdrom/$product_folder"
head -c $((8 << 20)) /dev/zero > "$disc/zom.pac"
mkdir -p "$WINDOWS_ROOT/drive_c/Setup"
cp "$program" "$WINDOWS_ROOT/drive_c/Setup/setup"

# The program is the terminal's own process, as in a terminal window that runs it.
tmux_ new-session -d -x 100 -y 30 \
  "cd $(printf %q "$work") && exec env LANG=C.UTF-8 WINDOWS_ROOT=$(printf %q "$WINDOWS_ROOT") \
   $ncurses_leaks \
   $(printf %q "$WINDOWS_ROOT/drive_c/Setup/setup") 2>stderr"
pid=$(tmux_ display-message -p '#{pane_pid}')

# The patience counts from the program's start, not from the machine's making.
deadline=$((SECONDS + patience))
wait_for_text "インストール先"
tmux_ send-keys Space
wait_for_text "インストールする項目の選択"
tmux_ send-keys Enter
wait_for_text "フォルダを作成します"
tmux_ send-keys y
wait_for_text "zom.pac"
tmux_ kill-server

deadline=$((SECONDS + patience))
while kill -0 "$pid" 2>/dev/null; do
  [ $SECONDS -lt $deadline ] || fail "the program did not end within ${patience} s of the hang-up"
  sleep 0.1
done
installed="$WINDOWS_ROOT/drive_c/Program Files/$installed_below"
for name in "${install_files[@]}"; do [ ! -e "$installed/$name" ] || fail "$name is left installed"; done
[ -z "$(find "$WINDOWS_ROOT/drive_c/Program Files" -name '*.~tmp' | head -1)" ] || fail "a temporary file is left"
if "$reg" query "$(product_key)" > /dev/null 2>&1; then fail "the record was written"; fi
[ -z "$(find "$WINDOWS_ROOT/drive_c/ProgramData" -name '*.lnk' | head -1)" ] || fail "Start-menu links were made"
! grep -qE 'ERROR: |runtime error|WARNING: ThreadSanitizer' "$work/stderr" || fail "a sanitizer report"
echo "terminal closed during the copy: the install was undone and the program ended"
