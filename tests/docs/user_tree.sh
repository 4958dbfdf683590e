# A user's copy of the project, for running what the documents tell a user to type, sourced by
# the document tests. The build the test was given stands in for the one a user would make: its
# programs sit where the presets put them, `cmake` (first on PATH) only checks that a preset and
# the targets named are real and given, and scripts/install-deps finds everything installed.
# Every other script is the project's own.
#   make_user_tree TREE PRESET/PATH=FILE...   e.g. release/platform/reg=/build/sanitize/platform/reg
#   then: cd TREE && PATH=TREE/.user-bin:$PATH
make_user_tree() {
  local tree=$1 source link
  source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  shift
  mkdir -p "$tree/scripts" "$tree/.user-bin"
  for link in "$source"/scripts/*; do ln -s "$link" "$tree/scripts/"; done
  rm "$tree/scripts/install-deps"
  printf '#!/bin/sh\n# The build under test was made: what it needs is installed.\nexit 0\n' \
    > "$tree/scripts/install-deps"
  chmod +x "$tree/scripts/install-deps"
  ln -s "$source/CMakePresets.json" "$tree/"
  for link in "$@"; do
    mkdir -p "$(dirname "$tree/build/${link%%=*}")"
    ln -s "${link#*=}" "$tree/build/${link%%=*}"
  done
  cat > "$tree/.user-bin/cmake" <<'CMAKE'
#!/bin/bash
# cmake as the documents call it, in a user's tree whose build the test made beforehand.
set -euo pipefail
preset= targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --build) ;;
    --preset) preset=$2; shift ;;
    --target) while [ $# -gt 1 ] && [[ $2 != -* ]]; do targets+=("$2"); shift; done ;;
    *) echo "cmake (the test's): \"$1\" is not taken here" >&2; exit 2 ;;
  esac
  shift
done
grep -q "\"name\": \"$preset\"" CMakePresets.json || { echo "cmake: no preset \"$preset\"" >&2; exit 1; }
for target in "${targets[@]}"; do
  [ -e "build/$preset/$target" ] || [ -e "build/$preset/platform/$target" ] ||
    { echo "cmake (the test's): the target $target of build/$preset is not one the test was given" >&2; exit 1; }
done
CMAKE
  chmod +x "$tree/.user-bin/cmake"
}
