#!/bin/bash
# What the setup program's terminal front end tells its user, played through tmux: one row of
# the table a case, each on a fresh demo machine in a session of its own size and TERM.
#   terminal_cases_test.sh <setup program>
#
# A case's steps, in order:
#   text:T   wait until the screen shows T         gone:T   wait until it no longer does
#   keys:K   send tmux keys (several, space-separated)
#   click:T  click the left mouse button on the first cell of T (ASCII or double-width text)
#   ended:T  wait for the program's end, then expect T on the restored screen
#   exit:N   wait for the program's end, then expect exit code N
#   still:T  after longer than any key's escape sequence takes, T is still shown and the program runs
#   line:T   wait until the bottom line shows T      noline:T  the bottom line does not show T
#   focus:T  wait until T is drawn as the focused control (in reverse video)
#   run:C    run the shell command C in the work folder (the machine is in machine/)
#   quiet:T  the program's standard error does not hold T
#   size:WxH the terminal is resized to W columns and H rows
#   absent:T the screen does not show T now
#   picture  the bottom line is the keys line of the picture in docs/setup-terminal.txt and README.md
set -euo pipefail
program=$(realpath "$1")
tree=$(cd "$(dirname "$0")/../.." && pwd)
maker="$tree/scripts/make-demo-machine"

. "$(dirname "$0")/../../platform/standin/tests/tmux_session.sh"
export LANG=C.UTF-8

# name | columns | rows | TERM | steps, separated by "|"
cases=(
  "keys on the bottom line|100|30|screen|text:インストール先|text:Tab/arrows: move  Enter: press"
  "too small a terminal says how big it must be|60|20|screen|text:terminal too small: needs 68x19, has 60x20"
  "while the terminal is too small Enter and Space press nothing unseen, after a resize they do|60|20|screen|text:terminal too small|keys:Enter|keys:Space|still:terminal too small|size:100x30|gone:terminal too small|still:インストール|absent:インストールする項目の選択|keys:Enter|text:インストールする項目の選択"
  "while the terminal is too small the keys line names Escape and Ctrl-L, and Escape leaves|60|20|xterm|text:terminal too small|line:Esc: cancel  Ctrl-L: redraw|noline:Enter|noline:Tab|noline:mouse|keys:Escape|exit:0"
  "too small for the component dialog, Escape stays with it|100|30|xterm|text:インストール先|keys:Enter|text:インストールする項目の選択|size:60x20|text:terminal too small|line:Ctrl-L: redraw|noline:Esc|keys:Escape|still:terminal too small|keys:Enter|still:terminal too small|size:100x30|gone:terminal too small|still:インストール|absent:フォルダを作成します|text:インストールする項目の選択"
  "disabled buttons in round brackets without dim|100|30|vt100|text:( ゲーム開始 )|text:( アンインストール )|text:[ README ]"
  "the readme in the viewer, closed with q|100|30|screen|text:インストール先|click:README|text:遊ぶ前にお読みください|text:readme.txt (3/3)|line:Up/Down, PgUp, PgDn: scroll  Esc, q, Enter: close|keys:q|gone:遊ぶ前に|text:[ README ]"
  "a file nothing opens gets a note|100|30|screen|text:インストール先|click:マニュアル|text:manual.html を開くプログラムがありません"
  "a click on Browse opens the folder chooser|100|30|screen|text:インストール先|click:参照|text:フォルダーの参照|keys:Escape|gone:フォルダーの参照"
  "an OK box names Escape on its keys line, and Escape answers it|100|30|xterm|text:インストール先|keys:Enter|text:インストールする項目の選択|keys:Enter|text:フォルダを作成します|line:y: はい  n: いいえ  Tab: move  Enter: choose|keys:n|text:フォルダを作成できませんでした|line:Enter, Esc: OK|keys:Escape|text:正常に行われませんでした|keys:Escape|gone:正常に行われませんでした|line:Tab/arrows: move"
  "the folder chooser's keys line names Tab, which moves, and fits 80 columns|80|24|screen|text:インストール先|click:参照|text:フォルダーの参照|line:Up/Down/Tab: move  Enter: open  Bksp: up  Space: choose  s: here  Esc: cancel|focus:Program Files|keys:Tab|focus:ProgramData|keys:Escape|gone:フォルダーの参照"
  "the picture's keys line is the one drawn during the copy|80|24|screen|run:echo 'delay fread 100' >> machine/settings|text:インストール先|keys:Enter|text:インストールする項目の選択|keys:Enter|text:フォルダを作成します|keys:y|text:中断|gone:フォルダを作成します|picture"
  "a click answers a box, No and then OK|100|30|screen|text:インストール先|keys:Enter|text:インストールする項目の選択|keys:Enter|text:フォルダを作成します|click:いいえ|text:フォルダを作成できませんでした|click:[ OK ]|text:正常に行われませんでした|click:[ OK ]|gone:正常に行われませんでした"
  "keys that vt100 does not name are ignored whole, and Escape still cancels|100|30|vt100|text:インストール先|keys:PageDown|keys:PageUp|keys:Home|keys:End|keys:IC|keys:DC|keys:F5|keys:F12|keys:BTab|keys:M-a|keys:M-Up|still:インストール先|keys:Escape|exit:0"
  "keys that xterm names or not are ignored whole, and Escape still cancels|100|30|xterm|text:インストール先|keys:PageDown|keys:PageUp|keys:Home|keys:End|keys:IC|keys:DC|keys:F5|keys:F12|keys:M-a|keys:M-Up|keys:C-Right|still:インストール先|keys:Escape|exit:0"
  "the keys line of the setup dialog under xterm|100|30|xterm|text:インストール先|line:Esc: cancel  Ctrl-L: redraw  mouse: click"
  "no mouse on the keys line under vt100|100|30|vt100|text:インストール先|line:Esc: cancel  Ctrl-L: redraw|noline:mouse"
  "no Escape on the keys line of the component dialog|100|30|xterm|text:インストール先|keys:Enter|text:インストールする項目の選択|line:Ctrl-L: redraw|noline:Esc|keys:Escape|still:インストールする項目の選択"
  "no Escape on the keys line during the copy|100|30|xterm|run:echo 'delay fread 100' >> machine/settings|text:インストール先|keys:Enter|text:インストールする項目の選択|keys:Enter|text:フォルダを作成します|keys:y|text:中断|gone:フォルダを作成します|line:Ctrl-L: redraw|noline:Esc"
  "after the install the focus is on the game's start|100|30|xterm|text:インストール先|keys:Enter|text:インストールする項目の選択|keys:Enter|text:フォルダを作成します|keys:y|text:[ OK ]|keys:Enter|gone:[ OK ]|focus:ゲーム開始"
  "a drive whose folder is missing is told on the note line|100|30|screen|run:echo 'e: fixed \"\" missing' >> machine/drives|text:インストール先|click:参照|text:フォルダーの参照|keys:BSpace|text:(drives)|keys:Down|keys:Down|keys:Space|text:E:\\ はこのマシンにあるフォルダではありません|quiet:folder"
  "a long path is cut with an ellipsis|100|30|screen|run:mkdir -p machine/drive_c/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA|text:インストール先|click:参照|text:フォルダーの参照|keys:Up|keys:Enter|text:AAAAAAAAAA…|keys:Space|gone:フォルダーの参照|text:AAAAAAAAAA…"
  "the game not started stays readable after the end|100|30|screen|text:インストール先|keys:Enter|text:インストールする項目の選択|keys:Enter|text:フォルダを作成します|keys:y|text:[ OK ]|keys:Enter|gone:[ OK ]|click:ゲーム開始|ended:velmorant.exe は Windows のプログラムなので、起動しませんでした"
)

# The column of the first cell of a text on the screen: box-drawing characters take one cell,
# other characters beyond ASCII two (no case clicks past a half-width kana).
click() {
  local line row prefix ascii wide_count
  line=$(tmux_ capture-pane -p | grep -nF -- "$1" | head -1) || fail "no \"$1\" to click"
  row=$((${line%%:*} - 1))
  prefix=${line#*:}
  prefix=${prefix%%"$1"*}
  prefix=$(printf '%s' "$prefix" | sed 's/[│┌┐└┘─]/ /g')
  ascii=$(printf '%s' "$prefix" | LC_ALL=C tr -d '\200-\377' | LC_ALL=C wc -c)
  wide_count=$((${#prefix} - ascii))
  local column=$((ascii + 2 * wide_count))
  # The X10 mouse report that the terminal's kmous names: a press, then the release.
  local x y
  x=$(printf "\\$(printf %o $((column + 33)))")
  y=$(printf "\\$(printf %o $((row + 33)))")
  tmux_ send-keys -l $'\e[M '"$x$y"$'\e[M#'"$x$y"
}

bottom_line() { tmux_ capture-pane -p -S $((rows - 1)) -E $((rows - 1)); }

for row in "${cases[@]}"; do
  IFS='|' read -r -a fields <<< "$row"
  name=${fields[0]} columns=${fields[1]} rows=${fields[2]} term=${fields[3]}
  deadline=$((SECONDS + patience))
  # The last case's program ends with its terminal (undoing a copy first) before its machine
  # is made anew; a new server on a fresh socket, since one still on its way out would take the
  # new session down with it.
  session=$(tmux_ display-message -p '#{pane_pid}' 2>/dev/null || true)
  tmux_ kill-server 2>/dev/null || true
  while [ -n "$session" ] && ps -s "$session" > /dev/null; do
    [ $SECONDS -lt $deadline ] || fail "$name: the last case's program did not end with its terminal"
    sleep 0.1
  done
  rm -f "$socket"
  "$maker" setup "$work/machine" "$program" --small
  start_program "$columns" "$rows" "TERM=$term" "WINDOWS_ROOT=$work/machine" "$work/machine/cdrom/setup"
  for step in "${fields[@]:4}"; do
    case $step in
      text:*) wait_for_text "${step#text:}" ;;
      gone:*) wait_for_no_text "${step#gone:}" ;;
      keys:*) read -r -a keys <<< "${step#keys:}"; tmux_ send-keys "${keys[@]}" ;;
      click:*) click "${step#click:}" ;;
      ended:*)
        # ゲーム開始 ends the program, with code 0 like every other way out.
        code=$(exit_code)
        [ "$code" = 0 ] || fail "$name: exit code $code: $(head -c 2000 "$work/stderr")"
        until tmux_ capture-pane -p | grep -qF -- "${step#ended:}"; do
          [ $SECONDS -lt $deadline ] || fail "$name: \"${step#ended:}\" is not on the restored screen"
          sleep 0.1
        done
        ;;
      exit:*)
        code=$(exit_code)
        [ "$code" = "${step#exit:}" ] || fail "$name: exit code $code: $(head -c 2000 "$work/stderr")" ;;
      still:*)
        sleep 0.5
        [ ! -e "$work/exit-code" ] || fail "$name: the program ended (exit code $(cat "$work/exit-code"))"
        tmux_ capture-pane -p | grep -qF -- "${step#still:}" || fail "$name: \"${step#still:}\" is gone" ;;
      line:*)
        until bottom_line | grep -qF -- "${step#line:}"; do wait_a_little "waiting for \"${step#line:}\" on the bottom line"; done ;;
      noline:*)
        ! bottom_line | grep -qF -- "${step#noline:}" || fail "$name: the bottom line offers \"${step#noline:}\": $(bottom_line)" ;;
      focus:*)
        until tmux_ capture-pane -p -e | grep -qE -- $'\e\\[([0-9]+;)*7m[^\e]*'"${step#focus:}"; do
          wait_a_little "waiting for \"${step#focus:}\" to have the focus"
        done ;;
      run:*) (cd "$work" && bash -c "${step#run:}") ;;
      quiet:*)
        ! grep -qF -- "${step#quiet:}" "$work/stderr" || fail "$name: the standard error says: $(cat "$work/stderr")" ;;
      size:*)
        size=${step#size:}
        tmux_ resize-window -x "${size%x*}" -y "${size#*x}"
        rows=${size#*x} ;;
      absent:*)
        ! tmux_ capture-pane -p | grep -qF -- "${step#absent:}" || fail "$name: the screen shows \"${step#absent:}\"" ;;
      picture)
        keys_line=$(tail -n 1 "$tree/docs/setup-terminal.txt")
        until [ "$(bottom_line | sed 's/ *$//')" = "$keys_line" ]; do
          wait_a_little "waiting for the picture's keys line \"$keys_line\" on the bottom line"
        done
        sed -n '/<!-- setup-terminal -->/,/<!-- \/setup-terminal -->/p' "$tree/README.md" | grep -qxF -- "$keys_line" ||
          fail "$name: the picture in README.md has another keys line than docs/setup-terminal.txt" ;;
      *) fail "$name: no such step: $step" ;;
    esac
  done
  echo "passed: $name"
done
