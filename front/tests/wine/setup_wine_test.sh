#!/bin/bash
# setup.exe under Wine, driven from another Windows process (update_driver.exe) as a user would:
# an install from a CD-ROM drive of the prefix through the component dialog, with the shortcuts
# written by Windows' own shell, then an uninstall that takes everything away again. The program is
# the shipped 32-bit one or its x86_64 twin, whose records are in different views.
#   setup_wine_test.sh <wine-run> <wine folder> <setup.exe> <update_driver.exe> <32|64> <product_names.exe>
set -euo pipefail
wine_run=$1
folder=$2
program=$3
driver=$4
run() { "$wine_run" "$folder" "$@"; }
. "$(dirname "$0")/../../../scripts/harness.sh"
# The 32-bit program runs on every machine: where the kernel refuses i386 programs, through the
# qemu-user that install-deps registers. A machine where it cannot run whole fails here, saying why.
if [ "$5" = 32 ]; then
  how=$("$(dirname "$wine_run")/i386-programs" check) || fail "$how"
  echo "$how"
fi
eval "$(run --env)"
use_product_names run "$6"
. "$(dirname "$0")/record_keys.sh" "$5"
drive_c=$WINEPREFIX/drive_c
work=$folder/setup_wine_test
cdrom=$folder/setup_cdrom
installed="$drive_c/Program Files/$installed_below"
installed_windows=$(windows_path 'c:\Program Files' "$installed_below")
programs="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
cleanup() {
  rm -rf "$cdrom" "$drive_c/Setup" "$drive_c/Program Files/${product[maker]}" "$programs/${product[maker]}"
  remove_wine_disc
  delete_records
}
trap 'cleanup; run --restart' EXIT
show_on_failure "$work/*.out"
drive() { run "$driver" 'C:\Setup\setup.exe' "$@" | iconv -f CP932 -t UTF-8 | tr -d '\r'; }

cleanup
rm -rf "$work"
mkdir -p "$work" "$drive_c/Setup" "$cdrom"
cp "$program" "$drive_c/Setup/setup.exe"
smaller_random_content() { head -c $((50000 + ${#1} * 1000)) /dev/urandom > "$2"; }
fill_disc "$cdrom" smaller_random_content
disc=$cdrom/$product_folder
# The disc: drive e: of type cdrom with the product's label, read when the server starts.
make_wine_disc "$cdrom"
run --restart

# Install: the component dialog (install type 2, then OK), the folder question, the completion;
# the program closes once the install thread has given the Install button its label back.
drive start click 1000 choose 1015 1012 box 6 box 1 text 1000 インストール click 2 exit \
  > "$work/install.out" || fail "the driver stopped"
grep -qx 'components "インストールする項目の選択"' "$work/install.out" || fail "no component dialog"
grep -qxF "messagebox \"確認\" \"$installed_windows\\nフォルダを作成します。\\nよろしいですか？\"" \
  "$work/install.out" || fail "no folder question"
grep -qx 'messagebox "終了" "インストールが完了しました。"' "$work/install.out" || fail "no completion"
grep -qx 'exit 0' "$work/install.out" || fail "the install run did not end with 0"
for name in "${install_files[@]}"; do cmp -s "$disc/$name" "$installed/$name" || fail "$name differs from the disc's"; done
run reg query "$key" | tr -d '\r' > "$work/record.out"
grep -qE "Dir +REG_SZ +$(regex_of "$installed_windows")\$" "$work/record.out" || fail "the record's Dir"
grep -qE "CD +REG_SZ +$(regex_of "e:\\$product_folder")\$" "$work/record.out" || fail "the record's CD: the disc was not the source"
grep -qE 'InstType +REG_DWORD +0x2$' "$work/record.out" || fail "the record's InstType"
if run reg query "$other_key" > /dev/null 2>&1; then fail "the record went to the other width's view"; fi
for link in "${product_links[@]}"; do
  [ -s "$programs/$start_menu_folder/$link.lnk" ] || fail "no shortcut $link"
done

# Uninstall: the question, the completion, then the close.
drive start click 1014 box 6 box 1 click 2 exit > "$work/uninstall.out" || fail "the driver stopped"
grep -qx 'messagebox "終了" "アンインストールが完了しました。"' "$work/uninstall.out" || fail "no uninstall completion"
grep -qx 'exit 0' "$work/uninstall.out" || fail "the uninstall run did not end with 0"
for name in "${install_files[@]}"; do [ ! -e "$installed/$name" ] || fail "$name is still installed"; done
[ ! -e "$programs/${product[maker]}" ] || fail "the Start-menu folders are still there"
if run reg query "$key" > /dev/null 2>&1; then fail "the install record is still there"; fi

# A close from outside while the component dialog is open is no OK: no install starts, nothing
# is asked, no folder is made, and the program ends.
rm -rf "$drive_c/Program Files/${product[maker]}"
drive start click 1000 choose close exit > "$work/components-close.out" || fail "the driver stopped"
grep -qx 'components "インストールする項目の選択"' "$work/components-close.out" || fail "no component dialog"
if grep -q '^messagebox ' "$work/components-close.out"; then fail "a close of the component dialog started an install"; fi
grep -qx 'exit 0' "$work/components-close.out" || fail "the run closed at the component dialog did not end with 0"
[ ! -e "$installed" ] || fail "a close of the component dialog made the install folder"
if run reg query "$key" > /dev/null 2>&1; then fail "a close of the component dialog left a record"; fi

# A close from outside (the hidden main window) while the folder question waits: the copy that
# starts after the answer is asked to stop, the install is undone and tells its failure, and only
# then does the program end. A large archive keeps the copy going long after the stop is asked.
# The uninstall keeps the install folder; without it the folder question comes again.
rm -rf "$drive_c/Program Files/${product[maker]}"
head -c $((64 << 20)) /dev/zero > "$disc/zom.pac"
drive start click 1000 choose 1015 1012 close box 6 box 1 exit > "$work/close.out" || fail "the driver stopped"
grep -qx 'messagebox "確認" "インストールが正常に行われませんでした。\\nもう一度ご確認の上、インストールを行ってください。"' \
  "$work/close.out" || fail "the closed install did not tell its failure"
grep -qx 'exit 0' "$work/close.out" || fail "the closed run did not end with 0"
for name in "${install_files[@]}"; do [ ! -e "$installed/$name" ] || fail "$name stayed after the close"; done
if run reg query "$key" > /dev/null 2>&1; then fail "the closed install left its record"; fi
echo "setup.exe under Wine: installed from the disc and uninstalled again; a close at the component dialog started nothing; a close from outside undid an install"
