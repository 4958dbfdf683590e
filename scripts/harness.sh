# The shell scripts' harness, sourced by the script tests, the demos and the Wine scripts: one way
# to say a failure, the product's facts from the build's product_names, and the machines the
# programs run on: a stand-in machine with the game's disc or an installed game, and a disc folder
# as the CD-ROM drive of a Wine prefix.

# ---- Failures ---------------------------------------------------------------------------------

failure_patterns=()
failure_commands=()
# Files to show when a failure comes: patterns, expanded then, so that later files count too.
show_on_failure() { failure_patterns+=("$@"); }
# A command that tells more when a failure comes (a screen, a log); its output goes with the rest.
on_failure() { failure_commands+=("$1"); }
# Says what failed, shows what the script asked for, and ends the script with 1.
fail() {
  echo "FAILED: $*" >&2
  local command pattern file
  for command in "${failure_commands[@]}"; do "$command" >&2 2>/dev/null || true; done
  for pattern in "${failure_patterns[@]}"; do
    while IFS= read -r file; do
      [ -f "$file" ] && { echo "--- $file"; cat "$file"; } >&2
    done < <(compgen -G "$pattern" || true)
  done
  exit 1
}

# ---- The product's facts ----------------------------------------------------------------------

# Reads the build's product_names once, whole: a path, or a command and its arguments (Wine's
# runner and product_names.exe). Its facts, in UTF-8, go into
#   product[NAME]          the texts and counts: title, window_class, maker, folder, program, key,
#                          label, megabytes (the install's size with every archive)
#   install_files, update_files, product_links (the Start-menu links' names)   the lists
#   archive_sizes[NAME]    the megabytes of each archive that the component dialog offers
# and, for the scripts' paths, disc_label, product_folder (on the disc and beside the updater),
# installed_below (the install folder below its base, maker/folder) and start_menu_folder (the
# links' folder below the Start menu's Programs, maker/title).
use_product_names() {
  local listing name value
  listing=$("$@" | tr -d '\r' | iconv -f CP932 -t UTF-8) || fail "product_names ($*) failed"
  declare -gA product=() archive_sizes=()
  install_files=() update_files=() product_links=()
  while IFS=' ' read -r name value; do
    case $name in
      install) install_files+=("$value") ;;
      update) update_files+=("$value") ;;
      link) product_links+=("$value") ;;
      archive) archive_sizes[${value% *}]=${value##* } ;;
      *) product[$name]=$value ;;
    esac
  done <<<"$listing"
  disc_label=${product[label]:-}
  product_folder=${product[folder]:-}
  [ -n "$disc_label" ] && [ -n "$product_folder" ] && [ ${#install_files[@]} -gt 0 ] ||
    fail "product_names ($*) tells no label, folder or install list"
  installed_below=${product[maker]}/$product_folder
  start_menu_folder=${product[maker]}/${product[title]}
}
# The install record's key as reg names it, HKLM\..., in UTF-8.
product_key() { printf 'HKLM\\%s\n' "${product[key]}"; }
# The megabytes of an archive that the component dialog offers, or nothing for another name.
archive_megabytes() { echo "${archive_sizes[$1]:-}"; }
# A Windows path below BASE from a path with slashes: windows_path 'c:\Program Files' a/b.
windows_path() { printf '%s\\%s\n' "$1" "${2//\//\\}"; }
# TEXT as an extended regular expression that matches it alone.
regex_of() { printf '%s\n' "$1" | sed 's/[][\\.*^$+?(){}|]/\\&/g'; }

# ---- The stand-in's machines ------------------------------------------------------------------

# A machine root ROOT (WINDOWS_ROOT) with a fixed drive c: with room on it and the game's disc in
# q:, a CD-ROM whose folder is ROOT/cdrom; the reg tool REG, when given, makes its registry.
#   make_standin_machine ROOT [REG]
make_standin_machine() {
  mkdir -p "$1/drive_c"
  [ -z "${2:-}" ] || WINDOWS_ROOT=$1 "$2" add 'HKLM\SOFTWARE' > /dev/null || fail "$2 made no machine in $1"
  printf 'c: fixed "" drive_c\nq: cdrom %s cdrom\n' "$disc_label" > "$1/drives"
  echo 'freespace c: 100000' > "$1/settings"
}

# Random bytes, more for a longer name: a listed file when a test asks for none of its own.
#   random_content NAME PATH
random_content() { head -c $((70000 + ${#1} * 1000)) /dev/urandom > "$2"; }

# The product's folder on a disc, FOLDER/<product folder>, with every name of the install list;
# CONTENT NAME PATH makes each file (random_content unless given).
#   fill_disc FOLDER [CONTENT]
fill_disc() {
  local folder="$1/$product_folder" content=${2:-random_content} name
  mkdir -p "$folder"
  for name in "${install_files[@]}"; do "$content" "$name" "$folder/$name"; done
}

# A copy of the game's disc in the folder DISC, as a player keeps one: the setup PROGRAM at its top,
# the product's files at 70 kB each, a readme and a manual. LISTING... runs the build's
# product_names (a Windows one through Wine's runner and its folder).
#   make_disc_folder DISC PROGRAM LISTING...
make_disc_folder() {
  local disc=$1 program=$2 scratch
  shift 2
  scratch=$(mktemp -d)
  { printf '#!/bin/sh\nexec'; printf ' %q' "$@"; printf ' "$@"\n'; } > "$scratch/product_names"
  chmod +x "$scratch/product_names"
  "$(dirname "${BASH_SOURCE[0]}")/make-demo-machine" setup "$scratch/machine" "$program" --small \
    --names "$scratch/product_names"
  rm -rf "$disc"
  mv "$scratch/machine/cdrom" "$disc"
  rm -rf "$scratch"
}

# The install record of an installed game under KEY (product_key, or a view of it), written by the
# reg command REG... (the stand-in's reg tool with WINDOWS_ROOT set, or Wine's reg).
#   write_record KEY DIR CD INSTTYPE REG...
write_record() {
  local key=$1 dir=$2 cd=$3 type=$4
  shift 4
  "$@" add "$key" /v Dir /t REG_SZ /d "$dir" /f > /dev/null
  "$@" add "$key" /v CD /t REG_SZ /d "$cd" /f > /dev/null
  "$@" add "$key" /v InstType /t REG_DWORD /d "$type" /f > /dev/null
}

# ---- Wine -------------------------------------------------------------------------------------

# The disc folder FOLDER as drive e: of the prefix $WINEPREFIX, a CD-ROM labelled with the disc's
# label (a label the folder has already stays); `run` is the script's wine-run. Wine reads the
# drive once its server restarts.
make_wine_disc() {
  [ -e "$1/.windows-label" ] || echo "$disc_label" > "$1/.windows-label"
  ln -sfn "$1" "$WINEPREFIX/dosdevices/e:"
  run reg add 'HKLM\Software\Wine\Drives' /v e: /t REG_SZ /d cdrom /f > /dev/null
}
remove_wine_disc() {
  rm -f "$WINEPREFIX/dosdevices/e:"
  run reg delete 'HKLM\Software\Wine\Drives' /v e: /f > /dev/null 2>&1 || true
}
