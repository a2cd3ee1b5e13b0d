#!/usr/bin/env bash
# cp into and out of `tovek-cli mount`, against the same cp into and out of
# a loop-mounted FAT32 image of the same size, in the same run.
#   bench/mount_bench.sh TOVEK_CLI [FOLDER]      (root: loop devices, mount)
# FOLDER (default /var/tmp) holds the images and the data; it must be a real
# disk.  Prints the best of three rounds of each copy and the ratios:
#   large file (256 MiB): FAT32 time / our time   (goal >= 0.7)
#   small files (1000 of 4 KiB): our time / FAT32 time (goal <= 1.0)
# Before every copy out the page cache is dropped, so both read from disk;
# before every copy in the source is read once, so both read it from memory,
# and the system is let settle: what the last copy wrote is written out
# (sync) and the mount's save after it (due within a second) is done, so
# no copy is timed against the write-back of the one before it.
set -euo pipefail
CLI="$(realpath "$1")"
BASE="$(mktemp -d "${2:-/var/tmp}/tovek-mount-bench-XXXXXX")"
ROUNDS=3
SIZE=600M
cd "$BASE"
cleanup() {
  mountpoint -q "$BASE/tmnt" && "$CLI" umount "$BASE/tmnt" || true
  mountpoint -q "$BASE/fmnt" && umount "$BASE/fmnt" || true
  rm -rf "$BASE"
}
trap cleanup EXIT

echo bench-password > pw
head -c $((256 << 20)) /dev/urandom > big.bin
mkdir -p small
for d in $(seq 0 9); do
  mkdir -p "small/d$d"
  for f in $(seq 0 99); do head -c 4096 /dev/urandom > "small/d$d/f$f"; done
done

"$CLI" --password-file pw mkdisk tovek.img --size "$SIZE" >/dev/null
truncate -s "$SIZE" fat.img
# FAT32 needs the kernel's vfat; a kernel without it gets ext4 instead, a
# harder baseline (said in the output).
if grep -qw vfat /proc/filesystems; then
  BASELINE=fat32
  mkfs.fat -F 32 fat.img >/dev/null
else
  BASELINE=ext4
  echo "this kernel has no vfat: the baseline is ext4 on a loop device" >&2
  mkfs.ext4 -q -F fat.img
fi
mkdir -p tmnt fmnt out

now() { date +%s.%N; }
drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches; }
settle() { sync; sleep 1.5; sync; }
# seconds for one command
timed() { local t0; t0=$(now); "$@"; awk -v a="$(now)" -v b="$t0" 'BEGIN { printf "%.3f", a - b }'; }

declare -A best
record() {  # name seconds
  local old="${best[$1]:-}"
  if [ -z "$old" ] || awk -v a="$2" -v b="$old" 'BEGIN { exit !(a < b) }'; then best[$1]=$2; fi
}

for round in $(seq 1 $ROUNDS); do
  for fs in tovek fat; do
    if [ "$fs" = tovek ]; then
      "$CLI" --password-file pw mount tovek.img tmnt 2>/dev/null
      M=tmnt
    else
      mount -o loop fat.img fmnt
      M=fmnt
    fi
    rm -rf "$M"/* out/*
    [ "$fs" = fat ] && rm -rf "$M/lost+found"
    cat big.bin > /dev/null
    settle
    record "$fs-large-in" "$(timed cp big.bin "$M/")"
    find small -type f -exec cat {} + > /dev/null
    settle
    record "$fs-small-in" "$(timed cp -r small "$M/")"
    # Everything on the disk before anything is read back.
    if [ "$fs" = tovek ]; then "$CLI" umount tmnt; "$CLI" --password-file pw mount tovek.img tmnt 2>/dev/null
    else umount fmnt; mount -o loop fat.img fmnt; fi
    drop_caches
    record "$fs-large-out" "$(timed cp "$M/big.bin" out/)"
    drop_caches
    record "$fs-small-out" "$(timed cp -r "$M/small" out/)"
    cmp big.bin out/big.bin
    diff -r small out/small
    rm -rf "$M"/*
    if [ "$fs" = tovek ]; then "$CLI" umount tmnt; else umount fmnt; fi
  done
done

printf '%-12s %10s %10s %8s\n' copy tovek "$BASELINE" ratio
for what in large-in large-out small-in small-out; do
  t=${best[tovek-$what]}; f=${best[fat-$what]}
  case $what in
    large-*) ratio=$(awk -v a="$f" -v b="$t" 'BEGIN { printf "%.2f", a / b }') ;;  # goal >= 0.7
    small-*) ratio=$(awk -v a="$t" -v b="$f" 'BEGIN { printf "%.2f", a / b }') ;;  # goal <= 1.0
  esac
  printf '%-12s %9.3fs %9.3fs %8s\n' "$what" "$t" "$f" "$ratio"
done
