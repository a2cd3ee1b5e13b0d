#!/usr/bin/env bash
# End-to-end check of importing and exporting in the real program under
# Xvfb: two files through the Import button, the file picker and the import
# list, then a folder dropped on the file list, then a second notes.txt
# dropped (listed as "notes (2).txt"); then a selection of files and the
# folder exported through the operation list and the save-to dialog, and
# the whole store exported, the second notes.txt each time with its own
# bytes.  Afterwards tovek-cli lists the
# store, exports what was imported for a byte comparison and checks it.
# The program is driven by its test script hook (see docs/MAIN-WINDOW.md).
#   import_e2e.sh TOVEK TOVEK_CLI
# Exit 77 (skipped) when xvfb-run is missing.
set -euo pipefail
TOVEK="$1"
CLI="$2"

source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
e2e_require_xvfb

work="$(mktemp -d /var/tmp/tovek-import-e2e.XXXXXX)"
trap 'rm -rf "$work"' EXIT
e2e_home "$work"

e2e_make_disk "$work" "$CLI"
image="$work/e2e.img"

# Two files picked in the file picker (the home folder is its first place),
# and a folder with a subfolder for the drop.
mkdir -p "$HOME/in" "$HOME/Album/Inner" "$HOME/picked" "$HOME/whole"
head -c 300000 /dev/urandom > "$HOME/in/photo.bin"
printf 'first line\nsecond line\n' > "$HOME/in/notes.txt"
head -c 70000 /dev/urandom > "$HOME/Album/one.bin"
printf 'inner\n' > "$HOME/Album/Inner/two.txt"
# A second notes.txt, dropped into the same folder: the name question
# comes first, and Return (its default, Keep both) stores the second as
# "notes (2).txt".
mkdir -p "$HOME/again"
printf 'the second notes\n' > "$HOME/again/notes.txt"

{
  e2e_unlock_steps
  cat <<SCRIPT
click importButton
wait QMessageBox
key Return
wait tovek::FilePickerDialog
browse in
pick notes.txt
pick photo.bin
click selectButton
wait tovek::ImportListDialog
accept
wait QMessageBox
key Return
wait MainWindow
expect notes.txt
expect photo.bin
drop $HOME/Album
wait QMessageBox
key Return
wait MainWindow
expect Album
drop $HOME/again/notes.txt
wait QMessageBox
key Return
wait QMessageBox
key Return
wait MainWindow
expect notes.txt
expect notes (2).txt
pick Album
pick photo.bin
pick notes (2).txt
click exportButton
wait tovek::OperationListDialog
accept
wait QMessageBox
answer OK
wait tovek::SaveToDialog
browse picked
accept
wait QMessageBox
key Return
wait MainWindow
command 32791
wait tovek::SaveToDialog
browse whole
accept
wait QMessageBox
key Return
wait QMessageBox
key Return
wait MainWindow
key Escape
SCRIPT
} > "$work/script"

e2e_run_script "$work" "$TOVEK" "$image" 180

cli() { "$CLI" -d "$image" --password-file "$work/password" "$@"; }
listing="$(cli ls -l /)"
echo "$listing"
expect_line() {
  echo "$listing" | grep -qP "^$1\t$2\t[0-9]+\t$3\$" || { echo "FAIL: no '$1 $2 $3' in ls -l /"; exit 1; }
}
expect_line file 300000 photo.bin
expect_line file 23 notes.txt
expect_line dir 0 Album
expect_line file 17 "notes \\(2\\)\\.txt"
cli tree /Album
mkdir "$work/out"
cli export /photo.bin /notes.txt /Album "$work/out" >/dev/null
cmp "$HOME/in/photo.bin" "$work/out/photo.bin"
cmp "$HOME/in/notes.txt" "$work/out/notes.txt"
diff -r "$HOME/Album" "$work/out/Album"
cli fsck
# What the program exported: the selection, and the whole store straight
# into the chosen folder.
cmp "$HOME/in/photo.bin" "$HOME/picked/photo.bin"
diff -r "$HOME/Album" "$HOME/picked/Album"
[ ! -e "$HOME/picked/notes.txt" ] || { echo "FAIL: an entry that was not selected was exported"; exit 1; }
# The entry the window listed as "notes (2).txt" is the second notes.txt.
cmp "$HOME/again/notes.txt" "$HOME/picked/notes (2).txt"
cmp "$HOME/again/notes.txt" "$HOME/whole/notes (2).txt"
cmp "$HOME/in/photo.bin" "$HOME/whole/photo.bin"
cmp "$HOME/in/notes.txt" "$HOME/whole/notes.txt"
diff -r "$HOME/Album" "$HOME/whole/Album"
echo "PASS"
