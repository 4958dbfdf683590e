#!/bin/bash
# The README's Wine recipe as written, typed by a player with a copy of the disc on a machine where
# Wine has never run (a new home without a prefix). The test is the player at the screen
# (update_driver.exe takes the setup's dialog once it shows: Install, OK, Yes, OK, close), and then
# checks what the recipe promises: the game installed from the disc as a CD-ROM labelled
# VELMORANT, and nothing else in the home, no Linux menu entries.
#   wine_recipe_test.sh <wine-run> <wine folder> <README> <setup.exe> <update_driver.exe> <source_probe.exe> <product_names.exe>
set -euo pipefail
wine_run=$1 folder=$2 readme=$3 setup=$4 driver=$5 probe=$6
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/harness.sh"
. "$here/examples.sh"
run() { "$wine_run" "$folder" "$@"; }
use_product_names run "$7"
work=$(mktemp -d)
home=$work/home
mkdir -p "$home" "$work/observer"
show_on_failure "$work/recipe.out" "$work/recipe.errors" "$work/driver.out"

make_disc_folder "$home/velmorant-disc" "$setup" "$wine_run" "$folder" "$7"
read_examples "$readme" "$work/examples" || fail "$readme has blocks that are not marked as they should be"
while read -r kind name line; do
  [ "$kind" = wine ] && cat "$work/examples/$name.sh"
done < "$work/examples/order" > "$work/recipe.sh"
[ -s "$work/recipe.sh" ] || fail "$readme has no Wine example"

# The player's shell: the test's Wine settings gone, the display of the test's Wine session as
# the screen. The wine command is watched, so that the player looks at the screen once the
# recipe starts the setup.
wine=$(command -v wine)
printf '#!/bin/sh\n[ "$1" != '"'"'e:\\setup.exe'"'"' ] || touch %q\nexec %q "$@"\n' "$work/started" "$wine" \
  > "$work/observer/wine"
chmod +x "$work/observer/wine"
player=(env -u WINEPREFIX -u WINEDLLOVERRIDES -u WINEDEBUG -u LC_ALL -u WINELOADER -u WINESERVER
  HOME="$home" DISPLAY=":$(cat "$folder/display")" PATH="$work/observer:$PATH")
trap '"${player[@]}" wineserver -k 2> /dev/null || true; rm -rf "$work"' EXIT
(status=0
  cd "$home" && "${player[@]}" bash -e "$work/recipe.sh" > "$work/recipe.out" 2> "$work/recipe.errors" || status=$?
  echo $status > "$work/recipe.status") &
deadline=$((SECONDS + 400))
until [ -e "$work/started" ] || [ -e "$work/recipe.status" ]; do
  [ $SECONDS -lt $deadline ] || fail "the recipe did not start the setup within 400 s"
  sleep 1
done
[ -e "$work/started" ] || fail "the recipe ended with status $(cat "$work/recipe.status") before it started the setup"

"${player[@]}" LC_ALL=ja_JP.UTF-8 timeout 300 "$wine" "$driver" 'e:\setup.exe' attach click 1000 \
  choose 1012 box 6 box 1 text 1000 インストール click 2 exit 2> /dev/null |
  iconv -f CP932 -t UTF-8 | tr -d '\r' > "$work/driver.out" || fail "the driver stopped"
wait
grep -qx 'messagebox "終了" "インストールが完了しました。"' "$work/driver.out" || fail "the install did not complete"
grep -qx 'exit 0' "$work/driver.out" || fail "setup.exe did not end with 0"
[ "$(cat "$work/recipe.status")" = 0 ] || fail "the recipe ended with status $(cat "$work/recipe.status")"

installed="$home/.wine/drive_c/Program Files/VANTRE/VELMORANT"
for name in "${install_files[@]}"; do
  cmp -s "$home/velmorant-disc/$product_folder/$name" "$installed/$name" || fail "$name was not installed from the disc"
done
# The disc is a CD-ROM with the game's label to Wine: the source search of a program elsewhere
# finds it. The record goes first, since the search reads the source that the install used
# from it.
run() { "${player[@]}" LC_ALL=ja_JP.UTF-8 timeout 120 /usr/lib/wine/wine64 "$@"; }
. "$here/../../front/tests/wine/record_keys.sh" 64
delete_records
mkdir -p "$home/.wine/drive_c/probe"
cp "$probe" "$home/.wine/drive_c/probe/source_probe.exe"
found=$(run 'C:\probe\source_probe.exe' 2> /dev/null | tr -d '\r')
[ "$found" = "source e:\\$product_folder" ] || fail "the disc is no CD-ROM labelled $disc_label to Wine: $found"
rm -r "$home/.wine/drive_c/probe"
# Nothing in the home but the prefix and the disc: no menu entries, no folders made for them.
left=$(cd "$home" && find . -mindepth 1 -path ./.wine -prune -o -path ./velmorant-disc -prune -o -print)
[ -z "$left" ] || fail "the recipe left in the home: $left"
echo "the README's Wine recipe: a new prefix, the disc as a CD-ROM, the game installed from it, nothing else in the home"
