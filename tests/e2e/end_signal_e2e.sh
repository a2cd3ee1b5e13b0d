#!/usr/bin/env bash
# End-to-end check of one writer per disk and of the end signals, on the
# real tovek program under Xvfb: while the program has a disk open,
# tovek-cli is refused with exit 3 ("the disk is in use by another
# program"); a folder made with New folder and the program then ended by
# SIGTERM (as at logout) while the save-to dialog of an export is open is
# on the disk, the dialog closed without asking, nothing was exported, and
# the mirror folder is gone.
#   end_signal_e2e.sh TOVEK TOVEK_CLI
# Exit 77 (skipped) when xvfb-run is missing.
set -euo pipefail
TOVEK="$1"
CLI="$2"

source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
e2e_require_xvfb

work="$(mktemp -d /var/tmp/tovek-e2e.XXXXXX)"
program=""
cleanup() {
  # Only the program this script started, by its process id.
  if [ -n "$program" ] && kill -0 "$program" 2>/dev/null; then kill -KILL "$program" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
e2e_home "$work"

e2e_make_disk "$work" "$CLI"
image="$work/e2e.img"
cli() { "$CLI" -d "$image" --password-file "$work/password" "$@"; }
mkdir -p "$work/sample/Docs"
printf 'hello\n' > "$work/sample/Docs/a.txt"
cli import -r "$work/sample/Docs" / >/dev/null

{
  e2e_unlock_steps
  cat <<SCRIPT
expect Docs
click newFolderButton
wait tovek::FolderNameDialog
type Fresh
accept
wait MainWindow
expect Fresh
select Docs
click exportButton
wait tovek::OperationListDialog
accept
answer OK
wait tovek::SaveToDialog
SCRIPT
} > "$work/script"

# The program writes its own process id first, so the signal goes to it
# and to nothing else.
TOVEK_TEST_SCRIPT="$work/script" timeout 180 \
  xvfb-run -a -s "-screen 0 1280x1024x24" \
  sh -c 'echo $$ > "$0"; exec "$1" --disk "$2"' "$work/pid" "$TOVEK" "$image" \
  > "$work/tovek.log" 2>&1 &
runner=$!

for _ in $(seq 1 600); do
  grep -q "done: wait tovek::SaveToDialog" "$work/tovek.log" 2>/dev/null && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.2
done
if ! grep -q "done: wait tovek::SaveToDialog" "$work/tovek.log"; then
  echo "FAIL: the script did not reach the save-to dialog"
  cat "$work/tovek.log"
  exit 1
fi
program="$(cat "$work/pid")"

# A second program is refused while this one holds the disk.
status=0
refusal="$(cli ls / 2>&1 >/dev/null)" || status=$?
if [ "$status" -ne 3 ] || ! echo "$refusal" | grep -q "the disk is in use by another program"; then
  echo "FAIL: tovek-cli beside the program gave $status: $refusal"
  exit 1
fi

# A person may not be there: the end asks nothing.  A question would keep
# the program waiting until the timeout below.
kill -TERM "$program"
status=0
wait "$runner" || status=$?
program=""
if [ "$status" -ne 0 ]; then
  echo "FAIL: tovek ended by SIGTERM exited with $status"
  cat "$work/tovek.log"
  exit 1
fi

listing="$(cli ls /)"
echo "$listing"
echo "$listing" | grep -qx "Fresh/" || { echo "FAIL: Fresh is not on the disk"; exit 1; }
cli fsck
if [ -n "$(find "$HOME" -name a.txt)" ]; then
  echo "FAIL: the export went on after the end signal"
  exit 1
fi
if [ -e "$XDG_RUNTIME_DIR/tovek/NORVALEDATA" ]; then
  echo "FAIL: the mirror folder is still there"
  exit 1
fi
echo "PASS"
