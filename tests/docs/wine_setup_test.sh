#!/bin/bash
# scripts/wine-setup as a player runs it on a machine without a display (DISPLAY not set) and
# a home of their own: it starts a virtual display and says so, runs the setup there (the test
# installs and closes it as a player would, through update_driver.exe), and leaves nothing
# behind: nothing in the home (no menu entries of the Start-menu links), no Wine server folder in
# its temporary folder, no display running. Run in a user's
# copy of the project, so that its build/wine-player is the test's own.
#   wine_setup_test.sh <wine-run> <wine folder> <setup.exe> <update_driver.exe> <product_names.exe>
set -euo pipefail
wine_run=$1 folder=$2 setup=$3 driver=$4
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/harness.sh"
. "$here/user_tree.sh"
run() { "$wine_run" "$folder" "$@"; }
use_product_names run "$5"
work=$(mktemp -d)
tree=$work/tree
player=$tree/build/wine-player
make_user_tree "$tree"
mkdir -p "$work/home"
make_disc_folder "$work/disc" "$setup" "$wine_run" "$folder" "$5"
show_on_failure "$work/wine-setup.out" "$work/driver.out"
# Whatever a failure leaves running ends with the test.
trap 'WINEPREFIX=$player/prefix wineserver -k 2> /dev/null || true
  [ ! -s "$player/xvfb.pid" ] || kill "$(cat "$player/xvfb.pid")" 2> /dev/null || true
  rm -rf "$work"' EXIT

user=(env -u DISPLAY -u WINEPREFIX -u WINEDLLOVERRIDES -u WINEDEBUG -u LC_ALL -u TMPDIR HOME="$work/home")
(status=0
  cd "$tree" && "${user[@]}" scripts/wine-setup "$work/disc" > "$work/wine-setup.out" 2>&1 || status=$?
  echo $status > "$work/status") &
deadline=$((SECONDS + 400))
until grep -q '^running e:' "$work/wine-setup.out" 2> /dev/null || [ -e "$work/status" ]; do
  [ $SECONDS -lt $deadline ] || fail "wine-setup did not start the setup within 400 s"
  sleep 1
done
[ ! -e "$work/status" ] || fail "wine-setup ended with status $(cat "$work/status") before it started the setup"
grep -q '^DISPLAY is not set: the program runs on a virtual display of its own' "$work/wine-setup.out" ||
  fail "wine-setup does not say that it started a display"
xvfb=$(cat "$player/xvfb.pid")
"${user[@]}" timeout 300 "$tree/scripts/wine-run" "$player" "$driver" 'e:\setup.exe' attach \
  click 1000 choose 1012 box 6 box 1 text 1000 インストール click 2 exit 2> /dev/null |
  iconv -f CP932 -t UTF-8 | tr -d '\r' > "$work/driver.out" || fail "the driver stopped"
wait
grep -qx 'messagebox "終了" "インストールが完了しました。"' "$work/driver.out" || fail "the install did not complete"
grep -qx 'exit 0' "$work/driver.out" || fail "setup.exe did not end with 0"
[ "$(cat "$work/status")" = 0 ] || fail "wine-setup ended with status $(cat "$work/status")"

[ -z "$(ls -A "$work/home")" ] || fail "wine-setup left in the home: $(cd "$work/home" && find . -mindepth 1)"
[ ! -e "$player/tmp" ] || fail "wine-setup left its temporary folder: $(find "$player/tmp")"
if kill -0 "$xvfb" 2> /dev/null; then fail "the display that wine-setup started is still running"; fi
echo "scripts/wine-setup without DISPLAY: a virtual display of its own, the setup run there, nothing left behind"
