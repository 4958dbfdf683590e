#!/bin/bash
# The setup program at a terminal, played through tmux, when the session ends under it: the
# terminal closes during an install's copy (the program gets SIGHUP and a terminal that is gone),
# or the user types Ctrl-C (SIGINT) at the folder question, during the copy, or at the component
# dialog with Enter typed right after it. Each time the program ends by itself (with code 0 where
# a shell is left to tell it), neither hanging nor writing on nor waiting on a box, and leaves no
# listed file, temporary file, folder it was not told to make, record or Start-menu link; a key
# typed after Ctrl-C is not acted on.
#   terminal_signals_test.sh <setup program> <reg program> <product_names>
set -euo pipefail
program=$(realpath "$1")
reg=$(realpath "$2")

. "$(dirname "$0")/../../platform/standin/tests/tmux_session.sh"
use_product_names "$(realpath "$3")"

# name | how the session ends: hangup, or the keys typed for Ctrl-C | the text after which it ends
# | what must not have begun besides a finished install: the install folder (the question was not
# answered Yes before), or the install itself (its thread, as the stand-in's trace of calls
# tells: nothing on the screen shows it once the program has ended)
cases=(
  "the terminal closed during the copy|hangup|zom.pac|-"
  "Ctrl-C at the folder question|C-c|フォルダを作成します|folder"
  "Ctrl-C during the copy|C-c|zom.pac|-"
  "Ctrl-C with Enter right after it at the component dialog|C-c Enter|インストールする項目の選択|install"
)

for row in "${cases[@]}"; do
  IFS='|' read -r name ending at unbegun <<< "$row"
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$work/machine" "$work/exit-code" "$work/stderr"
  export WINDOWS_ROOT="$work/machine"
  make_standin_machine "$WINDOWS_ROOT" "$reg"
  # A slow disc, so that the copy is under way when the session ends.
  echo 'delay fread 20' >> "$WINDOWS_ROOT/settings"
  echo 'trace' >> "$WINDOWS_ROOT/settings"
  zeros() { head -c 70000 /dev/zero > "$2"; }
  fill_disc "$WINDOWS_ROOT/cdrom" zeros
  head -c $((8 << 20)) /dev/zero > "$WINDOWS_ROOT/cdrom/$product_folder/zom.pac"
  mkdir -p "$WINDOWS_ROOT/drive_c/Setup"
  cp "$program" "$WINDOWS_ROOT/drive_c/Setup/setup"
  run="env LANG=C.UTF-8 WINDOWS_ROOT=$(printf %q "$WINDOWS_ROOT") $ncurses_leaks \
    $(printf %q "$WINDOWS_ROOT/drive_c/Setup/setup") 2>stderr"
  if [ "$ending" = hangup ]; then
    # The program is the terminal's own process, as in a terminal window that runs it.
    tmux_ new-session -d -x 100 -y 30 "cd $(printf %q "$work") && exec $run"
  else
    # A shell stays to tell the exit code. Ctrl-C reaches it too: bash goes on once the program
    # has ended by itself (another shell may end at the signal).
    printf '%s\n' "cd $(printf %q "$work") && $run" \
      'echo $? >exit-code.part && mv exit-code.part exit-code' 'sleep 600' > "$work/run.sh"
    tmux_ new-session -d -x 100 -y 30 "exec bash $(printf %q "$work/run.sh")"
  fi
  pid=$(tmux_ display-message -p '#{pane_pid}')
  # The patience counts from the program's start, not from the machine's making.
  deadline=$((SECONDS + patience))

  wait_for_text "インストール先"
  tmux_ send-keys Space
  wait_for_text "インストールする項目の選択"
  if [ "$at" != "インストールする項目の選択" ]; then
    tmux_ send-keys Enter
    wait_for_text "フォルダを作成します"
    [ "$at" = "フォルダを作成します" ] || { tmux_ send-keys y; wait_for_text "$at"; }
  fi
  if [ "$ending" = hangup ]; then
    tmux_ kill-server
    deadline=$((SECONDS + patience))
    while kill -0 "$pid" 2>/dev/null; do
      [ $SECONDS -lt $deadline ] || fail "$name: the program did not end within ${patience} s"
      sleep 0.1
    done
  else
    read -r -a keys <<< "$ending"
    tmux_ send-keys "${keys[@]}"
    deadline=$((SECONDS + patience))
    code=$(exit_code)
    [ "$code" = 0 ] || fail "$name: exit code $code"
  fi

  installed="$WINDOWS_ROOT/drive_c/Program Files/$installed_below"
  for file in "${install_files[@]}"; do [ ! -e "$installed/$file" ] || fail "$name: $file is left installed"; done
  [ -z "$(find "$WINDOWS_ROOT/drive_c" -name '*.~tmp' | head -1)" ] || fail "$name: a temporary file is left"
  case $unbegun in
    folder) [ ! -e "$WINDOWS_ROOT/drive_c/Program Files/${product[maker]}" ] || fail "$name: the install folder was made" ;;
    install) ! grep -qx CreateThread "$WINDOWS_ROOT/calls" || fail "$name: the install started" ;;
  esac
  if "$reg" query "$(product_key)" > /dev/null 2>&1; then fail "$name: the record was written"; fi
  [ -z "$(find "$WINDOWS_ROOT/drive_c/ProgramData" -name '*.lnk' | head -1)" ] || fail "$name: Start-menu links were made"
  ! grep -qE 'ERROR: |runtime error|WARNING: ThreadSanitizer' "$work/stderr" || fail "$name: a sanitizer report"
  echo "passed: $name"
done
