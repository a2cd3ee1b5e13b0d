#!/usr/bin/env bash
# cp into and out of `tovek-cli mount`, against the same cp into and out of
# a loop-mounted FAT32 image of the same size, in the same run.
#   bench/mount_bench.sh TOVEK_CLI [FOLDER]      (root: loop devices, mount)
# FOLDER (default /var/tmp) holds the images and the data; it must be a real
# disk.  Prints the best of three rounds of each copy and the ratios:
#   large file (256 MiB): baseline time / our time   (goal >= 0.7)
#   small files (1000 of 4 KiB): our time / baseline time (goal <= 1.0)
# The baseline is the kernel's FAT32 (vfat), or ext4 where the kernel has
# no vfat.  Where fusefat is installed (Debian's fusefat), FAT32 served
# through FUSE by it is timed too, as a second reference (fat32-fuse).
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
  mountpoint -q "$BASE/ffmnt" && fusermount3 -u "$BASE/ffmnt" || true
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
SYSTEMS="tovek fat"
if command -v fusefat >/dev/null; then
  SYSTEMS="$SYSTEMS ffat"
  truncate -s "$SIZE" ffat.img
  mkfs.fat -F 32 ffat.img >/dev/null
  mkdir -p ffmnt
fi
FFAT_PID=""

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

# Mounts and unmounts system $1; an unmount returns once everything is on
# the image.
mount_fs() {
  case $1 in
    tovek) "$CLI" --password-file pw mount tovek.img tmnt 2>/dev/null; M=tmnt ;;
    fat) mount -o loop fat.img fmnt; M=fmnt ;;
    ffat) fusefat -f -o rw+ ffat.img ffmnt >/dev/null 2>&1 & FFAT_PID=$!
          for _ in $(seq 200); do mountpoint -q ffmnt && break; sleep 0.05; done; M=ffmnt ;;
  esac
}
umount_fs() {
  case $1 in
    tovek) "$CLI" umount tmnt ;;
    fat) umount fmnt ;;
    ffat) fusermount3 -u ffmnt; wait "$FFAT_PID" || true ;;
  esac
}

for round in $(seq 1 $ROUNDS); do
  for fs in $SYSTEMS; do
    mount_fs "$fs"
    rm -rf "$M"/* out/*
    [ "$fs" = fat ] && rm -rf "$M/lost+found"
    cat big.bin > /dev/null
    settle
    record "$fs-large-in" "$(timed cp big.bin "$M/")"
    find small -type f -exec cat {} + > /dev/null
    settle
    record "$fs-small-in" "$(timed cp -r small "$M/")"
    # Everything on the disk before anything is read back.
    umount_fs "$fs"
    mount_fs "$fs"
    drop_caches
    record "$fs-large-out" "$(timed cp "$M/big.bin" out/)"
    drop_caches
    record "$fs-small-out" "$(timed cp -r "$M/small" out/)"
    cmp big.bin out/big.bin
    diff -r small out/small
    rm -rf "$M"/*
    umount_fs "$fs"
  done
done

ratio() {  # what ours theirs: goal >= 0.7 for the large file, <= 1.0 for small files
  case $1 in
    large-*) awk -v a="$3" -v b="$2" 'BEGIN { printf "%.2f", a / b }' ;;
    small-*) awk -v a="$2" -v b="$3" 'BEGIN { printf "%.2f", a / b }' ;;
  esac
}
if [[ $SYSTEMS == *ffat* ]]; then
  printf '%-12s %10s %10s %8s %11s %8s\n' copy tovek "$BASELINE" ratio fat32-fuse ratio
else
  printf '%-12s %10s %10s %8s\n' copy tovek "$BASELINE" ratio
fi
for what in large-in large-out small-in small-out; do
  t=${best[tovek-$what]}; f=${best[fat-$what]}
  printf '%-12s %9.3fs %9.3fs %8s' "$what" "$t" "$f" "$(ratio "$what" "$t" "$f")"
  if [[ $SYSTEMS == *ffat* ]]; then
    g=${best[ffat-$what]}
    printf ' %10.3fs %8s' "$g" "$(ratio "$what" "$t" "$g")"
  fi
  printf '\n'
done
