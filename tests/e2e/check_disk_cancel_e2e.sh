#!/usr/bin/env bash
# End-to-end check of Cancel in Check disk, in the real program under Xvfb:
# a store holding 2 GiB of files (so the contents check takes a while)
# is checked from the U-disk menu, the wait window's Cancel button is
# clicked, the check stops, its result says it was stopped, and the disk
# image is byte for byte what it was (tovek-cli fsck finds it sound too).
# The program is driven by its test script hook (see docs/MAIN-WINDOW.md).
#   check_disk_cancel_e2e.sh TOVEK TOVEK_CLI
# Exit 77 (skipped) when xvfb-run is missing.
set -euo pipefail
TOVEK="$1"
CLI="$2"

source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
e2e_require_xvfb

work="$(mktemp -d /var/tmp/tovek-check-e2e.XXXXXX)"
trap 'rm -rf "$work"' EXIT
e2e_home "$work"

# 2 files of 1 GiB (zeros, from sparse local files, so they are quick to
# make): reading and hashing them takes far longer than the script needs
# to reach Cancel (one 100 ms tick).
umask 077
printf 'e2e-pass\n' > "$work/password"
image="$work/e2e.img"
"$CLI" --password-file "$work/password" mkdisk "$image" --size 2100M --label e2e >/dev/null
cli() { "$CLI" -d "$image" --password-file "$work/password" "$@"; }
mkdir -p "$work/src"
for i in 1 2; do
  truncate -s 1G "$work/src/part$i.bin"
  cli import "$work/src/part$i.bin" / >/dev/null
  rm -f "$work/src/part$i.bin"
done
before="$(sha256sum < "$image")"
# Out of the page cache, so the check reads from the disk as it would from
# a USB stick, not from memory.
sync "$image"
dd if="$image" iflag=nocache count=0 status=none

# Command 32792 is Check disk.  Cancel is clicked at the first tick that
# finds the wait window's button.  The result's summary (label "summary")
# ends with the stopped sentence; Close is the dialog's reject.
{
  e2e_unlock_steps
  cat <<SCRIPT
command 32792
click cancelButton
wait tovek::CheckDiskDialog
label summary The check was stopped before its end
reject
wait MainWindow
key Escape
SCRIPT
} > "$work/script"

e2e_run_script "$work" "$TOVEK" "$image" 240
grep -q "done: label summary" "$work/tovek.log" || { echo "FAIL: no stopped result"; cat "$work/tovek.log"; exit 1; }

after="$(sha256sum < "$image")"
[ "$before" = "$after" ] || { echo "FAIL: the disk image changed"; exit 1; }
cli fsck
echo "PASS"
