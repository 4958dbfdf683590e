#!/bin/bash
# What comes to the programs from outside, run by the real programs through their plain front
# end: pairs of programs started at the same moment (exactly one of each pair runs, and an
# update's files are never a mix of two versions), each of SIGINT, SIGTERM and SIGHUP during an
# install's copy (the install is undone, no box waits for an answer, and the program ends with
# code 0), and each of them at every prompt of the setup (a prompt that the signal ended starts no
# work, commands written after the signal are not carried out, and the program ends).
#   outside_events_test.sh <setup program> <update program> <reg program> <product_names> [pairs of each kind]
set -euo pipefail
setup_program=$1
update_program=$2
reg=$3
pairs=${5:-20}
. "$(dirname "$0")/../../scripts/harness.sh"
use_product_names "$4"
work=$(mktemp -d)
cleanup() {
  local job
  for job in $(jobs -p); do kill -KILL "$job" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# A program that ended already may leave a write to its input without a reader.
trap '' PIPE
show_on_failure "$work/*.out" "$work/events" "$work/stderr"

export WINDOWS_ROOT=$work/machine
make_standin_machine "$WINDOWS_ROOT" "$reg"
fill_disc "$WINDOWS_ROOT/cdrom"
drive_c=$WINDOWS_ROOT/drive_c
disc=$WINDOWS_ROOT/cdrom/$product_folder
mkdir -p "$drive_c/Setup" "$drive_c/Installed"
# A large file, so that the copy is under way when a signal comes.
head -c $((8 << 20)) /dev/urandom > "$disc/zom.pac"
cp "$setup_program" "$drive_c/Setup/setup"

# Two updates of different versions beside two copies of the program, for one installed game.
for version in A B; do
  mkdir -p "$drive_c/Game$version/$product_folder"
  cp "$update_program" "$drive_c/Game$version/update"
  for name in "${update_files[@]}"; do
    # Sizes equal in both versions, so that only the content tells them apart.
    printf '%s %s\n' "$version" "$name" > "$drive_c/Game$version/$product_folder/$name"
    head -c 200000 /dev/zero >> "$drive_c/Game$version/$product_folder/$name"
  done
done
key=$(product_key)
record() { write_record "$key" 'c:\Installed' "q:\\$product_folder" 2 "$reg"; }

# ---- Programs started at the same moment ------------------------------------------------------

alive() { kill -0 "$1" 2>/dev/null; }
shows_dialog() { grep -q '^dialog ' "$1"; }

# Starts two programs at one moment: each waits for its line of one barrier before its exec.
# Their input comes through FIFOs that this script holds open, so that the one that runs waits
# for its user until the pair is decided. Sets winner (1 or 2).
run_pair() {  # <program 1> <program 2> <commands for the one that runs>
  rm -f "$work"/barrier "$work"/in1 "$work"/in2 "$work"/1.out "$work"/2.out
  mkfifo "$work/barrier" "$work/in1" "$work/in2"
  exec 5<> "$work/barrier" 6<> "$work/in1" 7<> "$work/in2"
  (read -r _ <&5; exec 5>&- 6>&- 7>&- "$1" < "$work/in1" > "$work/1.out" 2>> "$work/stderr") &
  local first=$!
  (read -r _ <&5; exec 5>&- 6>&- 7>&- "$2" < "$work/in2" > "$work/2.out" 2>> "$work/stderr") &
  local second=$!
  printf 'go\ngo\n' >&5
  winner=
  local _
  for _ in $(seq 1200); do
    if shows_dialog "$work/1.out" && shows_dialog "$work/2.out"; then break; fi
    if shows_dialog "$work/1.out" && ! alive "$second"; then winner=1; break; fi
    if shows_dialog "$work/2.out" && ! alive "$first"; then winner=2; break; fi
    sleep 0.05
  done
  if [ "$winner" = 1 ]; then printf '%s' "$3" >&6; elif [ "$winner" = 2 ]; then printf '%s' "$3" >&7; fi
  exec 5>&- 6>&- 7>&-
  local code1=0 code2=0
  wait "$first" || code1=$?
  wait "$second" || code2=$?
  [ -n "$winner" ] || fail "not exactly one of a pair ran: $1 and $2"
  [ "$code1" = 0 ] && [ "$code2" = 0 ] || fail "exit codes $code1 and $code2 for $1 and $2"
  local loser=$((3 - winner))
  [ ! -s "$work/$loser.out" ] || fail "the program that did not run printed something"
}

updates_run=0
for pair in $(seq "$pairs"); do
  record
  for name in "${update_files[@]}"; do echo old > "$drive_c/Installed/$name"; done
  run_pair "$drive_c/GameA/update" "$drive_c/GameB/update" $'click 1008\nanswer ok\n'
  version=$([ "$winner" = 1 ] && echo A || echo B)
  grep -q '^messagebox "終了" "アップデートが完了しました。" ok$' "$work/$winner.out" ||
    fail "the update that ran did not complete"
  for name in "${update_files[@]}"; do
    cmp -s "$drive_c/Game$version/$product_folder/$name" "$drive_c/Installed/$name" ||
      fail "$name is not the version of the update that ran ($version)"
  done
  updates_run=$((updates_run + 1))
done
for pair in $(seq "$pairs"); do
  run_pair "$drive_c/Setup/setup" "$drive_c/Setup/setup" ''
done
for pair in $(seq "$pairs"); do
  if [ $((pair % 2)) = 0 ]; then
    run_pair "$drive_c/Setup/setup" "$drive_c/GameA/update" ''
  else
    run_pair "$drive_c/GameA/update" "$drive_c/Setup/setup" ''
  fi
done
echo "simultaneous starts: $((3 * pairs)) pairs, exactly one of each ran; $updates_run updates unmixed"

# ---- Signals during an install's copy ---------------------------------------------------------

installed="$drive_c/Program Files/$installed_below"
programs="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"

# Runs the setup's install and sends the signal once the copy is under way. Nothing is answered
# after the signal and the input stays open: the program must end by itself, with code 0, since a
# box that waited (the install's failure box) would keep it running. Its events after the signal
# are left in $work/after.
install_with_signal() {  # <signal>
  : > "$work/events"
  : > "$work/after"
  coproc SETUP { exec "$drive_c/Setup/setup" 2>> "$work/stderr"; }
  local from=${SETUP[0]} to=${SETUP[1]} pid=$SETUP_PID line sent= ended=0
  while :; do
    IFS= read -r -t 60 line <&"$from" || { ended=$?; break; }
    echo "$line" >> "$work/events"
    if [ -n "$sent" ]; then
      echo "$line" >> "$work/after"
      continue
    fi
    case $line in
      'dialog 106 '*) echo 'click 1000' >&"$to" || true ;;
      'dialog 109 '*) echo 'click 1015' >&"$to" || true ;;
      "text 1011 \"${product[megabytes]}M byte\"") echo 'click 1012' >&"$to" || true ;;
      *フォルダを作成します*yesno) echo 'answer yes' >&"$to" || true ;;
      'progress 1005 '[1-9]*) kill -"$1" "$pid"; sent=yes ;;
    esac
  done
  # Closed in braces: a redirection on exec itself would stay for the whole script.
  { exec {to}>&-; } 2>/dev/null || true
  # A read that timed out ends with a code above 128: the program waited with its input open.
  if [ "$ended" -gt 128 ]; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    fail "SIG$1 during the copy: the program waited for an answer: $(tail -1 "$work/events")"
  fi
  local code=0
  wait "$pid" || code=$?
  [ -n "$sent" ] || fail "SIG$1: the copy was never seen under way"
  [ "$code" = 0 ] || fail "SIG$1: setup ended with $code"
}

echo 'freespace c: 100000' > "$WINDOWS_ROOT/settings"
echo 'delay fread 20' >> "$WINDOWS_ROOT/settings"
signals_tried=0
for signal in INT TERM HUP; do
  "$reg" delete "$key" /f > /dev/null 2>&1 || true
  rm -rf "$drive_c/Program Files/${product[maker]}" "$programs/${product[maker]}"
  install_with_signal "$signal"
  for name in "${install_files[@]}"; do
    [ ! -e "$installed/$name" ] || fail "SIG$signal: $name is left in the install folder"
  done
  leftovers=$(find "$drive_c/Program Files" -name '*.~tmp' | head -1)
  [ -z "$leftovers" ] || fail "SIG$signal: a temporary file is left: $leftovers"
  if "$reg" query "$key" > /dev/null 2>&1; then fail "SIG$signal: the install record was written"; fi
  [ -z "$(find "$programs" -name '*.lnk' | head -1)" ] || fail "SIG$signal: Start-menu links were made"
  signals_tried=$((signals_tried + 1))
done
echo "signals during the copy: $signals_tried tried, each install undone, no box waited on, and the program ended with 0"

# ---- Signals at each prompt of the setup ------------------------------------------------------

# Runs the setup and plays the user up to the prompt (the setup dialog gets the first command;
# every later prompt is confirmed), sends the signal as soon as the prompt shows, then, after a
# pause of the given seconds (0: at once, so that the commands race the signal), gives the
# commands that were on their way and ends the input. The program must end by itself with code 0;
# the events that came after the signal are left in $work/after.
signal_at_prompt() {  # <signal> <prompt: a pattern of an event line> <first command> <commands after> <pause>
  : > "$work/events"
  : > "$work/after"
  coproc SETUP { exec "$drive_c/Setup/setup" 2>> "$work/stderr"; }
  local from=${SETUP[0]} to=${SETUP[1]} pid=$SETUP_PID line sent= ended=0
  while :; do
    IFS= read -r -t 30 line <&"$from" || { ended=$?; break; }
    echo "$line" >> "$work/events"
    if [ -n "$sent" ]; then
      echo "$line" >> "$work/after"
      continue
    fi
    # shellcheck disable=SC2254  # the prompt is a pattern
    case $line in
      $2)
        kill -"$1" "$pid"
        sent=yes
        sleep "$5"
        printf '%b' "$4" >&"$to" || true
        exec {to}>&- ;;
      'dialog 106 '*) echo "$3" >&"$to" || true ;;
      'dialog 109 '*) echo 'click 1012' >&"$to" || true ;;
      'browse '*) echo 'folder cancel' >&"$to" || true ;;
      *' yesno') echo 'answer yes' >&"$to" || true ;;
      'messagebox '*) echo 'answer ok' >&"$to" || true ;;
    esac
  done
  # A read that timed out ends with a code above 128: the program outlived its input.
  if [ "$ended" -gt 128 ]; then
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    fail "SIG$1 at '$2': the program did not end after its input did"
  fi
  local code=0
  wait "$pid" || code=$?
  [ -n "$sent" ] || fail "SIG$1: '$2' was never shown"
  [ "$code" = 0 ] || fail "SIG$1 at '$2': setup ended with $code"
}

install_game() {
  printf 'click 1000\nclick 1012\nanswer yes\nanswer ok\n' |
    "$drive_c/Setup/setup" > "$work/events" 2>> "$work/stderr"
  "$reg" query "$key" > /dev/null 2>&1 || fail "the install before the uninstall failed"
}

echo 'freespace c: 100000' > "$WINDOWS_ROOT/settings"
# Each prompt (a pattern of the event that shows it), the command of the setup dialog that leads
# to it, the commands already on their way when the signal came, what must hold afterwards, and
# the seconds between the signal and those commands.
prompts_tried=0
while IFS='|' read -r prompt first later check pause; do
  for signal in INT TERM HUP; do
    "$reg" delete "$key" /f > /dev/null 2>&1 || true
    rm -rf "$drive_c/Program Files/${product[maker]}" "$programs/${product[maker]}"
    if [ "$check" = still_installed ]; then install_game; fi
    signal_at_prompt "$signal" "$prompt" "$first" "$later" "$pause"
    case $check in
      nothing_started)
        if grep -qE '^text 1000 |^messagebox ' "$work/after"; then
          fail "SIG$signal at '$prompt' (commands after ${pause} s): an install started: $(grep -m1 -E '^text 1000 |^messagebox ' "$work/after")"
        fi ;;
      no_folder_no_copy)
        # The question was not taken as Yes: no folder made, no copy begun.
        [ ! -e "$installed" ] || fail "SIG$signal at '$prompt': the install folder was made"
        if grep -qE '^progress |^text 1019 ' "$work/after"; then
          fail "SIG$signal at '$prompt': the copy started: $(grep -m1 -E '^progress |^text 1019 ' "$work/after")"
        fi ;;
      still_installed)
        "$reg" query "$key" > /dev/null 2>&1 || fail "SIG$signal at '$prompt': the game was uninstalled"
        [ -e "$installed/${install_files[0]}" ] || fail "SIG$signal at '$prompt': the installed files were deleted" ;;
    esac
    if [ "$check" != still_installed ]; then
      for name in "${install_files[@]}"; do
        [ ! -e "$installed/$name" ] || fail "SIG$signal at '$prompt': $name was installed"
      done
      if "$reg" query "$key" > /dev/null 2>&1; then fail "SIG$signal at '$prompt': the install record was written"; fi
    fi
    prompts_tried=$((prompts_tried + 1))
  done
done <<'TABLE'
dialog 109 *|click 1000|click 1012\nanswer yes\nanswer ok\n|nothing_started|1
dialog 109 *|click 1000|click 1012\nanswer yes\nanswer ok\n|nothing_started|0
messagebox "確認" *フォルダを作成します*yesno|click 1000|answer yes\nanswer ok\n|no_folder_no_copy|1
messagebox "確認" *フォルダを作成します*yesno|click 1000|answer yes\nanswer ok\n|no_folder_no_copy|0
browse *|click 1003|folder c:\\Installed\nclick 1000\nclick 1012\nanswer yes\n|nothing_installed|1
browse *|click 1003|folder c:\\Installed\nclick 1000\nclick 1012\nanswer yes\n|nothing_installed|0
messagebox "確認" *アンインストールを開始します*yesno|click 1014|answer yes\nanswer ok\n|still_installed|1
messagebox "確認" *アンインストールを開始します*yesno|click 1014|answer yes\nanswer ok\n|still_installed|0
TABLE
echo "signals at the setup's prompts: $prompts_tried tried, none started work that nobody confirmed"
