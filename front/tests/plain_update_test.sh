#!/bin/bash
# The updater driven through its plain front end, as a script or a pipe drives it: the update
# with an install record, the warning without one, and a second instance while one runs.
#   plain_update_test.sh <update program> <reg program> <product_names>
set -euo pipefail
program=$1
reg=$2
. "$(dirname "$0")/../../scripts/harness.sh"
use_product_names "$3"
work=$(mktemp -d)
trap 'exec 3>&- 2>/dev/null || true; kill %1 2>/dev/null || true; rm -rf "$work"' EXIT
show_on_failure "$work/*.out"

# A machine with the program in c:\Game and an update folder beside it.
export WINDOWS_ROOT=$work/machine
mkdir -p "$WINDOWS_ROOT/drive_c/Game/$product_folder" "$WINDOWS_ROOT/drive_c/Installed"
cp "$program" "$WINDOWS_ROOT/drive_c/Game/update"
update=$WINDOWS_ROOT/drive_c/Game/update
echo new > "$WINDOWS_ROOT/drive_c/Game/$product_folder/zom.pac"
echo old > "$WINDOWS_ROOT/drive_c/Installed/zom.pac"

# Without an install record: the warning, the dialog stays, and the end of input closes it.
printf 'click 1008\nanswer ok\n' | "$update" > "$work/unrecorded.out" || fail "exit code $?"
cat > "$work/unrecorded.expected" <<'END'
dialog 105 "ヴェルモラント Updata"
  1008 button "アップデート" default
  2 button "ｷｬﾝｾﾙ"
  1009 static "ヴェルモラント　を\nアップデートしますか？"
messagebox "確認" "インストールがされてませんでした。\nインストールを行ってからアップデートしてください。" ok
closed 105 2
END
diff "$work/unrecorded.expected" "$work/unrecorded.out" || fail "the warning run"

write_record "$(product_key)" 'c:\Installed' "q:\\$product_folder" 2 "$reg"

# A second instance while the first waits for its user ends at once, showing nothing.
mkfifo "$work/input"
"$update" < "$work/input" > "$work/first.out" &
exec 3> "$work/input"
for _ in $(seq 600); do grep -q '^dialog 105' "$work/first.out" && break; sleep 0.1; done
grep -q '^dialog 105' "$work/first.out" || fail "the first instance shows no dialog"
"$update" < /dev/null > "$work/second.out" || fail "the second instance's exit code $?"
[ ! -s "$work/second.out" ] || fail "the second instance showed something"
printf 'click 1008\nanswer ok\n' >&3
exec 3>&-
wait %1 || fail "the first instance's exit code $?"
cat > "$work/first.expected" <<'END'
dialog 105 "ヴェルモラント Updata"
  1008 button "アップデート" default
  2 button "ｷｬﾝｾﾙ"
  1009 static "ヴェルモラント　を\nアップデートしますか？"
messagebox "終了" "アップデートが完了しました。" ok
closed 105 2
END
diff "$work/first.expected" "$work/first.out" || fail "the update run"
[ "$(cat "$WINDOWS_ROOT/drive_c/Installed/zom.pac")" = new ] || fail "zom.pac was not updated"

# The program ends when its dialog closes even while its input stays open: the reader of the
# commands is stopped at the end, never waited on for an end of input that does not come.
mkfifo "$work/open-input"
exec 4<> "$work/open-input"
printf 'click 1008\nanswer ok\nclick 2\n' >&4
timeout 120 "$update" <&4 > "$work/open.out" || fail "with its input open, exit code $?"
exec 4>&-
grep -q '^closed 105 2$' "$work/open.out" || fail "with its input open, the dialog did not close"
# A command that falls due later wakes the dialog that waits for it, also when it comes after
# the dialog began to wait with nothing queued; a pause and then the end of input likewise.
(sleep 0.5; printf 'sleep 300\nclick 2\n') | timeout 60 "$update" > "$work/delayed.out" ||
  fail "with a delayed command, exit code $?"
grep -q '^closed 105 2$' "$work/delayed.out" || fail "the delayed command did not close the dialog"
(sleep 0.5; printf 'sleep 300\n') | timeout 60 "$update" > "$work/paused.out" ||
  fail "with a pause before the end of input, exit code $?"
grep -q '^closed 105 2$' "$work/paused.out" || fail "the end of input after a pause did not close the dialog"
echo "plain front end: all runs as expected"
