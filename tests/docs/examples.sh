# The examples of a document, sourced by the document tests. A document marks each fenced block
# (indented in a list item or not) with an HTML comment on the line before it:
#   <!-- example NAME -->        shell commands, run in the document's order in one shell (so that
#                                an export or a cd carries on to the next example)
#   <!-- wine example NAME -->   the same, run by the test under Wine instead of the native one
#   <!-- output NAME -->         what the commands of NAME print on standard output
#   <!-- errors NAME -->         what they print on standard error
# and any other comment (`<!-- not run: ... -->`) for a block that is not an example. A line `...`
# (indented or not) stands for any number of lines, none included, that the document leaves out.

# Reads DOCUMENT's blocks into FOLDER: NAME.sh, NAME.output, NAME.errors, and `order`, one line an
# example or comparison: "<kind> <name> <line>". Fails on a block without a mark and on a mark
# without a block.
read_examples() {
  local document=$1 folder=$2
  mkdir -p "$folder"
  awk -v folder="$folder" -v document="$document" '
    function complain(text) { printf "%s:%d: %s\n", document, NR, text > "/dev/stderr"; bad = 1 }
    inside && /^ *```/ { inside = 0; close(file); next }
    # A block in a list item is indented; its lines lose the indentation of its fence.
    inside { line = $0; sub("^" indent, "", line); print line > file; next }
    /^ *```/ {
      match($0, /^ */); indent = substr($0, 1, RLENGTH)
      if (mark == "") { complain("a fenced block without a mark before it"); inside = 1; file = "/dev/null"; next }
      inside = 1
      split(mark, words, " ")
      if (words[1] == "example") { kind = "run"; name = words[2]; suffix = ".sh" }
      else if (words[1] == "wine" && words[2] == "example") { kind = "wine"; name = words[3]; suffix = ".sh" }
      else if (words[1] == "output") { kind = "output"; name = words[2]; suffix = ".output" }
      else if (words[1] == "errors") { kind = "errors"; name = words[2]; suffix = ".errors" }
      else { kind = ""; file = "/dev/null" }
      if (kind != "") {
        file = folder "/" name suffix
        printf "" > file
        print kind, name, NR + 1 > (folder "/order")
      }
      mark = ""
      next
    }
    /^ *<!-- .* -->$/ { sub(/^ */, ""); mark = substr($0, 6, length($0) - 9); next }
    mark ~ /^(example|wine example|output|errors) / && /[^ ]/ {
      complain("the mark \"" mark "\" is not right before a fenced block")
    }
    /[^ ]/ { mark = "" }
    END { if (inside) complain("a fenced block is not closed"); exit bad }
  ' "$document"
}

# Whether the lines of ACTUAL are those of EXPECTED, where a line `...` of EXPECTED stands for any
# number of lines. On a difference, says where EXPECTED stops matching (as a line of the document
# whose block starts at FIRST, FILE:FIRST) and shows both.
#   same_lines EXPECTED ACTUAL FILE:FIRST
same_lines() {
  awk -v where="${3%:*}" -v first="${3##*:}" '
    FNR == NR { want[++m] = $0; gap[m] = ($0 ~ /^ *\.\.\.$/); next }
    { got[++n] = $0 }
    END {
      # Lines as a pattern of one wildcard: on a mismatch, the last gap takes one more line.
      i = 1; j = 1; star = 0
      while (j <= n) {
        if (i <= m && gap[i]) { star = i; mark = j; i++ }
        else if (i <= m && want[i] == got[j]) { i++; j++; if (i > far) far = i }
        else if (star) { i = star + 1; j = ++mark }
        else break
      }
      while (i <= m && gap[i]) i++
      if (i > m && j > n) exit 0
      if (far < 1) far = 1
      if (far > m) printf "%s:%d: more lines were printed than the block shows\n", where, first + m - 1
      else printf "%s:%d: not printed where it stands: %s\n", where, first + far - 1, want[far]
      exit 1
    }
  ' "$1" "$2" && return 0
  echo "--- $3, as the document shows it:"
  cat "$1"
  echo "--- as printed ($(wc -l < "$2") lines; at most 150 shown):"
  head -150 "$2"
  return 1
}
