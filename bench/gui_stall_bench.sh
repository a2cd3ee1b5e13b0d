#!/usr/bin/env bash
# The GUI thread's longest stall (the longest gap between two turns of its
# event loop, as the test build's stall probe sees it) while the program
# imports a 1 GiB file dropped on its list and exports it again through the
# Export button, under Xvfb, driven by the test script hook.  Each round
# starts on a new disk image; the medians of the rounds are printed beside
# the probe's figure for the idle window after the unlock (its floor on this
# machine at this moment).
#   bench/gui_stall_bench.sh TOVEK_SCRIPTED TOVEK_CLI [folder] [rounds]
# TOVEK_SCRIPTED: build/*/app/tovek-scripted; folder: where the 1 GiB file,
# the image and the exported copy go (default /var/tmp, about 3.3 GiB).
set -euo pipefail
TOVEK="$1"
CLI="$2"
base="${3:-/var/tmp}"
rounds="${4:-3}"

source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/e2e_common.sh"
e2e_require_xvfb

work="$(mktemp -d "$base/tovek-stall-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
e2e_home "$work"
umask 077
printf 'e2e-pass\n' > "$work/password"
mkdir -p "$HOME/in" "$HOME/out"
head -c 1G /dev/urandom > "$HOME/in/big.bin"

{
  e2e_unlock_steps
  cat <<SCRIPT
stall unlock
stall idle
drop $HOME/in/big.bin
wait QMessageBox
stall import
key Return
wait MainWindow
pick big.bin
click exportButton
wait tovek::OperationListDialog
accept
wait QMessageBox
answer OK
wait tovek::SaveToDialog
browse out
stall before-export
accept
wait QMessageBox
stall export
key Return
wait MainWindow
key Escape
SCRIPT
} > "$work/script"

median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
declare -A figures
for round in $(seq 1 "$rounds"); do
  rm -f "$work/e2e.img" "$HOME/out/big.bin"
  "$CLI" --password-file "$work/password" mkdisk "$work/e2e.img" --size 1100M --label e2e >/dev/null
  e2e_run_script "$work" "$TOVEK" "$work/e2e.img" 900
  cmp "$HOME/in/big.bin" "$HOME/out/big.bin"
  for name in idle import export; do
    ms="$(sed -n "s/^tovek script: longest stall $name: \([0-9.]*\) ms$/\1/p" "$work/tovek.log")"
    figures[$name]+="$ms "
  done
  echo "round $round: idle $(echo "${figures[idle]}" | awk '{print $NF}') ms," \
       "import $(echo "${figures[import]}" | awk '{print $NF}') ms," \
       "export $(echo "${figures[export]}" | awk '{print $NF}') ms"
done
echo "Longest GUI stall, median of $rounds rounds (goal <= 50 ms during import and export):"
for name in idle import export; do
  printf '  %-7s %8.1f ms\n' "$name" "$(echo "${figures[$name]}" | tr ' ' '\n' | grep . | median)"
done
