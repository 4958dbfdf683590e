#!/bin/bash
# Runs the examples of a document as a user would type them, from the top of a user's copy of
# the project whose build is the one under test, and compares what they print with what the
# document shows (examples.sh says how a document marks them).
#   document_examples_test.sh <document> <setup> <update> <reg> <product_names>
set -euo pipefail
document=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../scripts/harness.sh"
. "$here/user_tree.sh"
. "$here/examples.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
make_user_tree "$tree" release/setup="$2" release/update="$3" release/platform/reg="$4" \
  release/product_names="$5"
read_examples "$document" "$work/examples" || fail "$document has blocks that are not marked as they should be"
[ -s "$work/examples/order" ] || fail "$document has no examples"

# One shell runs the examples in order, each one's output kept apart.
printed=$work/printed
mkdir -p "$printed" "$work/home"
while read -r kind name line; do
  [ "$kind" = run ] || continue
  printf 'echo %q > "$2/running"\n{\nset -e\n' "$name:$line"
  cat "$work/examples/$name.sh"
  printf 'set +e\n} > "$2/%s.output" 2> "$2/%s.errors"\n' "$name" "$name"
done < "$work/examples/order" > "$work/examples.sh"
status=0
(cd "$tree" && env -u WINDOWS_ROOT -u XDG_DATA_HOME HOME="$work/home" PATH="$tree/.user-bin:$PATH" \
  bash "$work/examples.sh" "$tree" "$printed") || status=$?
if [ $status -ne 0 ]; then
  running=$(cat "$printed/running")
  show_on_failure "$printed/${running%%:*}.output" "$printed/${running%%:*}.errors"
  fail "the example at $document:${running#*:} ended with status $status"
fi

compared=0
while read -r kind name line; do
  case $kind in output | errors) ;; *) continue ;; esac
  [ -e "$printed/$name.$kind" ] || fail "$document:$line shows what the example $name prints, and there is no such example before it"
  same_lines "$work/examples/$name.$kind" "$printed/$name.$kind" "$document:$line" ||
    fail "$document:$line differs from what the example $name printed (its $kind)"
  compared=$((compared + 1))
done < "$work/examples/order"
echo "$document: $(grep -c '^run ' "$work/examples/order") examples run, $compared outputs as shown"
