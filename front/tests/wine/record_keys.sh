# The install record's key for a program of the given width (32 or 64), as Wine's 64-bit reg
# names it: a 32-bit program's record is in the registry's 32-bit view, under WOW6432Node; its
# x86_64 twin's is not. other_key is the view the program must not read.
#   . record_keys.sh <32|64>
case $1 in
  32)
    key='HKLM\SOFTWARE\WOW6432Node\VANTRE\ヴェルモラント'
    other_key='HKLM\SOFTWARE\VANTRE\ヴェルモラント'
    ;;
  64)
    key='HKLM\SOFTWARE\VANTRE\ヴェルモラント'
    other_key='HKLM\SOFTWARE\WOW6432Node\VANTRE\ヴェルモラント'
    ;;
  *)
    echo "no registry view $1" >&2
    exit 2
    ;;
esac
# Removes the records of both views.
delete_records() {
  run reg delete 'HKLM\SOFTWARE\VANTRE' /f > /dev/null 2>&1 || true
  run reg delete 'HKLM\SOFTWARE\WOW6432Node\VANTRE' /f > /dev/null 2>&1 || true
}
