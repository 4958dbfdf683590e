#!/bin/bash
# The setup program driven through its plain front end by a script that answers each event as
# it comes: an install from the CD-ROM in q:, then an uninstall.
#   plain_setup_test.sh <setup program> <reg program> <product_names>
set -euo pipefail
program=$1
reg=$2
. "$(dirname "$0")/../../scripts/harness.sh"
use_product_names "$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
show_on_failure "$work/events"

export WINDOWS_ROOT=$work/machine
make_standin_machine "$WINDOWS_ROOT" "$reg"
fill_disc "$WINDOWS_ROOT/cdrom"
disc=$WINDOWS_ROOT/cdrom/$product_folder
mkdir -p "$WINDOWS_ROOT/drive_c/Setup"
cp "$program" "$WINDOWS_ROOT/drive_c/Setup/setup"

# Runs the setup, answering each event line it prints by the first rule that matches it:
# "<pattern>=<command>" (an extended regular expression; the command is written back). Stops at
# "closed 106".
run_setup() {
  : > "$work/events"
  coproc SETUP { "$WINDOWS_ROOT/drive_c/Setup/setup" 2>>"$work/stderr"; }
  # Kept apart: bash forgets the coprocess's descriptors once it ends.
  local from=${SETUP[0]} to=${SETUP[1]} pid=$SETUP_PID line rule pattern
  while IFS= read -r -t 120 line <&"$from"; do
    echo "$line" >> "$work/events"
    for rule in "$@"; do
      pattern=${rule%%=*}
      # Matched by bash itself: a process for each of the thousand progress lines and each rule
      # made the test take minutes under the sanitizers.
      if [[ $line =~ $pattern ]]; then echo "${rule#*=}" >&"$to"; break; fi
    done
    [[ $line == "closed 106 "* ]] && break
  done
  exec {to}>&-
  wait "$pid" || fail "setup ended with $?"
}

installed="$WINDOWS_ROOT/drive_c/Program Files/$installed_below"
installed_windows=$(windows_path 'c:\Program Files' "$installed_below")
programs="$WINDOWS_ROOT/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
key=$(product_key)

echo "the install: $(date +%T)"
run_setup '^dialog 106 =click 1000' '^dialog 109 =click 1015' "^text 1011 \"${product[megabytes]}M byte\"\$=click 1012" 'フォルダを作成します.*yesno$=answer yes' \
  '^messagebox "終了" "インストールが完了しました。" ok$=answer ok' '^text 1000 "インストール"$=click 2'
grep -q '^progress 1005 1000 1000$' "$work/events" || fail "the bar did not reach its end"
for name in "${install_files[@]}"; do cmp -s "$disc/$name" "$installed/$name" || fail "$name differs from the disc's"; done
"$reg" query "$key" > "$work/record" || fail "no install record"
grep -qE "Dir +REG_SZ +$(regex_of "$installed_windows")\$" "$work/record" || fail "Dir: $(cat "$work/record")"
grep -qE "CD +REG_SZ +$(regex_of "q:\\$product_folder")\$" "$work/record" || fail "CD: $(cat "$work/record")"
grep -qE 'InstType +REG_DWORD +0x2$' "$work/record" || fail "InstType: $(cat "$work/record")"
for link in "${product_links[@]}"; do
  [ -f "$programs/$start_menu_folder/$link.lnk" ] || fail "no shortcut $link"
done
# The second link is the readme's.
readme_link=${product_links[1]}.lnk
lnkinfo "$programs/$start_menu_folder/$readme_link" > "$work/readme.lnk.txt" || fail "lnkinfo cannot read $readme_link"
grep -qiE "Local path[[:space:]]+: $(regex_of "$installed_windows\\readme.txt")\$" "$work/readme.lnk.txt" &&
  grep -qiE "Working directory[[:space:]]+: $(regex_of "$installed_windows")\$" "$work/readme.lnk.txt" ||
  fail "$readme_link has another target: $(cat "$work/readme.lnk.txt")"

echo "the uninstall: $(date +%T)"
run_setup '^dialog 106 =click 1014' 'アンインストールを開始します.*yesno$=answer yes' \
  '^messagebox "終了" "アンインストールが完了しました。" ok$=answer ok' '^state 1014 disabled$=click 2'
for name in "${install_files[@]}"; do [ ! -e "$installed/$name" ] || fail "$name is still installed"; done
[ -d "$installed" ] || fail "the install folder went too"
[ ! -e "$programs/${product[maker]}" ] || fail "the Start-menu folders are still there"
if "$reg" query "$key" > /dev/null 2>&1; then fail "the install record is still there"; fi
# A command that nothing shown takes is given up after a while, and the message names it.
printf 'answer yes\n' | "$WINDOWS_ROOT/drive_c/Setup/setup" > "$work/events" 2> "$work/stderr" ||
  fail "setup ended with $?"
grep -qF 'a command was given up: answer yes: nothing it is meant for was shown' "$work/stderr" ||
  fail "the command given up is not named: $(cat "$work/stderr")"
echo "plain setup: installed from the disc and uninstalled again; a command given up is named"
