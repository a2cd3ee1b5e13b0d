#!/usr/bin/env bash
# End-to-end check of the real tovek program under Xvfb: a disk image made
# with tovek-cli, unlocked in the program's own dialogs, a folder opened, a
# folder created, renamed in place (F2), a file exported by double click, a
# folder with a subfolder and a file deleted (Delete key), the window
# closed; then tovek-cli checks that the changes were saved and the store
# is sound.
# The program is driven by its test script hook (TOVEK_TEST_SCRIPT, see
# docs/MAIN-WINDOW.md): ordinary key and mouse events into its windows.
#   main_window_e2e.sh TOVEK TOVEK_CLI
# Exit 77 (skipped) when xvfb-run is missing.
set -euo pipefail
TOVEK="$1"
CLI="$2"

source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
e2e_require_xvfb

work="$(mktemp -d /var/tmp/tovek-e2e.XXXXXX)"
trap 'rm -rf "$work"' EXIT
e2e_home "$work"

e2e_make_disk "$work" "$CLI"
image="$work/e2e.img"
mkdir -p "$work/sample/Docs/Inner/Deeper"
printf 'hello\n' > "$work/sample/Docs/a.txt"
printf 'inner bytes\n' > "$work/sample/Docs/Inner/Deeper/deep.txt"
"$CLI" -d "$image" --password-file "$work/password" import -r "$work/sample/Docs" / >/dev/null

{
  e2e_unlock_steps
  cat <<SCRIPT
expect Docs
open Docs
expect a.txt
expect Inner
click newFolderButton
wait tovek::FolderNameDialog
type Fresh
accept
wait MainWindow
expect Fresh
open a.txt
wait QMessageBox
key Return
wait tovek::SaveToDialog
accept
wait QMessageBox
key Return
wait MainWindow
select Fresh
key F2
type Renamed
key Return
expect Renamed
select Inner
key Delete
wait tovek::OperationListDialog
accept
wait QMessageBox
answer OK
wait QMessageBox
key Return
wait MainWindow
expect Docs
key Escape
SCRIPT
} > "$work/script"

e2e_run_script "$work" "$TOVEK" "$image" 180
# What the script typed (the password) never reaches the program's output.
if grep -q "e2e-pass" "$work/tovek.log"; then
  echo "FAIL: the password appears in the program's output"
  exit 1
fi

listing="$("$CLI" -d "$image" --password-file "$work/password" ls /Docs)"
echo "$listing"
echo "$listing" | grep -qx "Renamed/\|Renamed" || { echo "FAIL: Renamed is not in /Docs"; exit 1; }
# Fresh was renamed in place, Inner deleted with what it held.
if echo "$listing" | grep -q "Fresh\|Inner"; then
  echo "FAIL: /Docs still holds Fresh or Inner"
  exit 1
fi
"$CLI" -d "$image" --password-file "$work/password" fsck
# The double-clicked file went to the save-to dialog's first folder, the
# home folder, and the activity log has it.
cmp "$work/sample/Docs/a.txt" "$HOME/a.txt" || { echo "FAIL: a.txt was not exported"; exit 1; }
grep -rq "a.txt" "$XDG_STATE_HOME/tovek" || { echo "FAIL: the export is not in the activity log"; exit 1; }
# The mirror of the private area's names is gone with the window.
if [ -e "$XDG_RUNTIME_DIR/tovek/NORVALEDATA" ]; then
  echo "FAIL: the mirror folder is still there"
  exit 1
fi
echo "PASS"
