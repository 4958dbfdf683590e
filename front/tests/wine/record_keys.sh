# The install record's key for a program of the given width (32 or 64), as Wine's 64-bit reg
# names it: a 32-bit program's record is in the registry's 32-bit view, under WOW6432Node; its
# x86_64 twin's is not. other_key is the view the program must not read. Sourced after the
# harness, once use_product_names has been called.
#   . record_keys.sh <32|64>
native_key=$(product_key)
wow_key="HKLM\\SOFTWARE\\WOW6432Node\\${native_key#'HKLM\SOFTWARE\'}"
case $1 in
  32)
    key=$wow_key
    other_key=$native_key
    ;;
  64)
    key=$native_key
    other_key=$wow_key
    ;;
  *)
    echo "no registry view $1" >&2
    exit 2
    ;;
esac
# Removes the records of both views, with the maker's keys above them.
delete_records() {
  run reg delete "${native_key%\\*}" /f > /dev/null 2>&1 || true
  run reg delete "${wow_key%\\*}" /f > /dev/null 2>&1 || true
}
