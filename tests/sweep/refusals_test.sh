#!/bin/bash
# The sweep refuses a command line it cannot carry out before it runs anything: a scenario or a
# sweep it does not know would otherwise run a scenario and check nothing.
#   refusals_test.sh <sweep program>
set -uo pipefail
sweep=$1
work=$(mktemp -d)
failures=0

# Each row: the words after the programs and the work folder | what the refusal must say.
while IFS='|' read -r words message; do
  read -ra arguments <<<"$words"
  rm -rf "$work/bench"
  output=$("$sweep" --setup /nonexistent/setup --update /nonexistent/update --work "$work/bench" \
    "${arguments[@]}" 2>&1)
  status=$?
  if [ "$status" -ne 2 ] || [[ $output != *"$message"* ]] || [ -e "$work/bench" ]; then
    echo "FAIL: sweep $words: exit $status, bench made: $([ -e "$work/bench" ] && echo yes || echo no)"
    echo "  said: $output"
    echo "  expected exit 2 and: $message"
    failures=$((failures + 1))
  fi
done <<'ROWS'
--scenario nonsense|unknown scenario "nonsense" (known: update install uninstall)
--scenario update --scenario Install|unknown scenario "Install"
--scenario|--scenario needs a value
--burns|unknown option --burns
--powercut|unknown option --powercut
--fails --kill|unknown option --kill
ROWS
rm -rf "$work"
[ "$failures" -eq 0 ]
