#!/usr/bin/env bash
# Pictures of the main window on the demo disk (the root, a subfolder and
# the details view), of the save-to dialog and of Find in disk, taken from
# the real program under Xvfb through its test script hook.
#   main_window_screenshots.sh TOVEK TOVEK_CLI OUTPUT_DIR [english|chinese]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
TOVEK="$1"
CLI="$2"
OUT="$(mkdir -p "$3" && cd "$3" && pwd)"
LANGUAGE="${4:-english}"

work="$(mktemp -d /var/tmp/tovek-shots.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME/Documents" "$HOME/Pictures" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/tovek/Datas"
chmod 700 "$XDG_RUNTIME_DIR"
printf '%s' "$LANGUAGE" > "$XDG_CONFIG_HOME/tovek/Datas/language.txt"
"$ROOT/scripts/make-demo-disk" "$CLI" >/dev/null

cat > "$work/script" <<SCRIPT
wait tovek::DriveDialog
accept
wait tovek::PasswordDialog
type demo1234
accept
wait MainWindow
expect Documents
screenshot $OUT/main-window-root.png
open Documents
expect Notes
screenshot $OUT/main-window-folder.png
open Read me.txt
wait QMessageBox
key Return
wait tovek::SaveToDialog
screenshot $OUT/save-to.png
reject
wait QMessageBox
key Return
wait MainWindow
key Ctrl+2
screenshot $OUT/details-view.png
find e
wait tovek::FindDialog
screenshot $OUT/find-results.png tovek::FindDialog
key Ctrl+1
key Escape
SCRIPT
TOVEK_TEST_SCRIPT="$work/script" timeout 180 \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$TOVEK" > "$work/log" 2>&1 || {
  cat "$work/log"
  exit 1
}
echo "$OUT/main-window-root.png"
echo "$OUT/main-window-folder.png"
echo "$OUT/save-to.png"
echo "$OUT/details-view.png"
echo "$OUT/find-results.png"
