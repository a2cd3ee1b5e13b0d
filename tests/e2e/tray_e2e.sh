#!/usr/bin/env bash
# End-to-end check of the notification-area icon of the real tovek program,
# under Xvfb with a real notification area (trayer): the icon is embedded;
# its right-click menu offers Hide but not Show while the window is shown;
# Hide hides the window; the menu then offers Show but not Hide; a double
# click on the icon brings the window back; a folder is made; Exit from the
# icon's menu, chosen while the operation list of an export is open, closes
# the list and ends the program through its normal end, so nothing is
# exported, the folder is saved, the store is sound and the mirror folder
# is gone.
#   tray_e2e.sh TOVEK TOVEK_CLI [SCREENSHOT_DIR [english|chinese]]
# With SCREENSHOT_DIR, a picture of the open icon menu is saved there as
# tray-menu-en.png or tray-menu-zh.png.
# Exit 77 (skipped) when xvfb-run or trayer is missing.
set -euo pipefail
TOVEK="$1"
CLI="$2"
SHOTS="${3:-}"
LANGUAGE="${4:-english}"

source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
e2e_require_xvfb
e2e_require_tools trayer xdotool

work="$(mktemp -d /var/tmp/tovek-e2e.XXXXXX)"
trap 'rm -rf "$work"' EXIT
e2e_home "$work"
mkdir -p "$XDG_CONFIG_HOME/tovek/Datas"
printf '%s' "$LANGUAGE" > "$XDG_CONFIG_HOME/tovek/Datas/language.txt"

e2e_make_disk "$work" "$CLI"
image="$work/e2e.img"

shot_step=""
if [ -n "$SHOTS" ]; then
  mkdir -p "$SHOTS"
  suffix=en
  [ "$LANGUAGE" = chinese ] && suffix=zh
  shot_step="screenshot-tray $(cd "$SHOTS" && pwd)/tray-menu-$suffix.png"
fi

# Command numbers: 32784 Show, 32785 Hide, 32786 Exit.
{
  e2e_unlock_steps
  cat <<SCRIPT
tray
trayclick right
traymenu 32784 off
traymenu 32785 on
traymenu 32786 on
$shot_step
traymenu 32785 pick
hidden
trayclick right
traymenu 32784 on
traymenu 32785 off
traymenu 32784 pick
shown
trayclick right
traymenu 32785 pick
hidden
trayclick double
shown
click newFolderButton
wait tovek::FolderNameDialog
type From tray
accept
wait MainWindow
expect From tray
select From tray
click exportButton
wait tovek::OperationListDialog
trayclick right
traymenu 32786 pick
SCRIPT
} > "$work/script"

# The notification area starts first; the program looks for one once, when
# its main window opens.
cat > "$work/session" <<'SESSION'
#!/usr/bin/env bash
trayer --edge top --align right --widthtype request --height 32 --SetDockType true &
tray=$!
for _ in $(seq 100); do
  xdotool search --classname trayer >/dev/null 2>&1 && break
  sleep 0.1
done
status=0
"$@" || status=$?
kill "$tray" 2>/dev/null || true
exit "$status"
SESSION
chmod +x "$work/session"

status=0
TOVEK_TEST_SCRIPT="$work/script" timeout 180 \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$work/session" "$TOVEK" --disk "$image" \
  > "$work/tovek.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: tovek exited with $status"
  cat "$work/tovek.log"
  exit 1
fi
grep -q "done: traymenu 32786 pick" "$work/tovek.log" || {
  echo "FAIL: script did not finish"
  cat "$work/tovek.log"
  exit 1
}

listing="$("$CLI" -d "$image" --password-file "$work/password" ls /)"
echo "$listing"
echo "$listing" | grep -q "From tray" || { echo "FAIL: the folder was not saved"; exit 1; }
"$CLI" -d "$image" --password-file "$work/password" fsck
# Exit came while the operation list of an export was open: the list
# closed and the export wrote nothing.
if [ -n "$(find "$HOME" -name "From tray")" ]; then
  echo "FAIL: the export went on after Exit"
  exit 1
fi
if [ -e "$XDG_RUNTIME_DIR/tovek/NORVALEDATA" ]; then
  echo "FAIL: the mirror folder is still there"
  exit 1
fi
[ -n "$SHOTS" ] && echo "$SHOTS/tray-menu-$suffix.png"
echo "PASS"
