#!/usr/bin/env bash
# cp into and out of `tovek-cli mount`, against the same cp into and out of
# a loop-mounted FAT32 image of the same size, in the same run.
#   bench/mount_bench.sh TOVEK_CLI [FOLDER [PART]]   (root: loop devices, mount)
# FOLDER (default /var/tmp) holds the images and the data; it must be a real
# disk.  PART is all (default), copies or meta (the cases beside ext4 only).
# ROUNDS (environment, default 3) is how many rounds of each are taken.
# Prints the best of the rounds of each copy and the ratios:
#   large file (256 MiB): baseline time / our time   (goal >= 0.7)
#   small files (1000 of 4 KiB): our time / baseline time (goal <= 1.0)
# The baseline is the kernel's FAT32 (vfat), or ext4 where the kernel has
# no vfat.  Where fusefat is installed (Debian's fusefat), FAT32 served
# through FUSE by it is timed too, as a second reference (fat32-fuse).
# Then, beside ext4 on a loop device in the same run, each round's figures
# and the median of the rounds:
#   fio random 4 KiB writes into a 64 MiB file with an fsync every 16
#     (`fio --rw=randwrite --bs=4k --size=64m --io_size=8m --fsync=16`):
#     our rate / ext4's rate                          (goal >= 0.5)
#   rm -r of a folder of 8000 empty files: our time / ext4's (goal <= 3)
#   500 renames in a folder of 2000, 4000 and 8000 entries: the median ms
#     of one rename on each (a busy machine's pauses left out), which should
#     not grow with the folder
# Before every copy out the page cache is dropped, so both read from disk;
# before every copy in the source is read once, so both read it from memory,
# and the system is let settle: what the last copy wrote is written out
# (sync) and the mount's save after it (due within a second) is done, so
# no copy is timed against the write-back of the one before it.
set -euo pipefail
CLI="$(realpath "$1")"
BASE="$(mktemp -d "${2:-/var/tmp}/tovek-mount-bench-XXXXXX")"
PART="${3:-all}"
ROUNDS="${ROUNDS:-3}"
SIZE=600M
cd "$BASE"
cleanup() {
  mountpoint -q "$BASE/tmnt" && "$CLI" umount "$BASE/tmnt" || true
  mountpoint -q "$BASE/fmnt" && umount "$BASE/fmnt" || true
  mountpoint -q "$BASE/ffmnt" && fusermount3 -u "$BASE/ffmnt" || true
  mountpoint -q "$BASE/emnt" && umount "$BASE/emnt" || true
  rm -rf "$BASE"
}
trap cleanup EXIT

echo bench-password > pw
"$CLI" --password-file pw mkdisk tovek.img --size "$SIZE" >/dev/null
mkdir -p tmnt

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

# ---- cp of a large file and of small files, beside FAT32 (or ext4) ----
copy_bench() {
  head -c $((256 << 20)) /dev/urandom > big.bin
  mkdir -p small
  for d in $(seq 0 9); do
    mkdir -p "small/d$d"
    for f in $(seq 0 99); do head -c 4096 /dev/urandom > "small/d$d/f$f"; done
  done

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
  mkdir -p fmnt out
  SYSTEMS="tovek fat"
  if command -v fusefat >/dev/null; then
    SYSTEMS="$SYSTEMS ffat"
    truncate -s "$SIZE" ffat.img
    mkfs.fat -F 32 ffat.img >/dev/null
    mkdir -p ffmnt
  fi
  FFAT_PID=""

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
}

# ---- fsync of writes inside a file, removal and rename, beside ext4 ----
mount_meta() {
  case $1 in
    tovek) "$CLI" --password-file pw mount tovek.img tmnt 2>/dev/null; M=tmnt ;;
    ext4) mount -o loop ext4.img emnt; M=emnt ;;
  esac
}
umount_meta() {
  case $1 in
    tovek) "$CLI" umount tmnt ;;
    ext4) umount emnt ;;
  esac
}
fio_kib() {  # KiB/s of the fio job on folder $1
  fio --name=randwrite --filename="$1/fio.bin" --rw=randwrite --bs=4k --size=64m --io_size=8m \
      --fsync=16 --output-format=json 2>/dev/null |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["jobs"][0]["write"]["bw"])'
}
many() {  # makes folder $1 with $2 empty files
  mkdir "$1"
  (cd "$1" && seq 0 $(($2 - 1)) | sed 's/^/f/' | xargs touch)
}
rename_ms() {  # the median ms of 500 renames in folder $1, each timed alone
  python3 -c 'import os, statistics, sys, time
times = []
for i in range(500):
    t = time.perf_counter()
    os.rename(f"{sys.argv[1]}/f{i}", f"{sys.argv[1]}/g{i}")
    times.append(time.perf_counter() - t)
print("%.3f" % (statistics.median(times) * 1000))' "$1"
}
median() {  # the median of the numbers given
  printf '%s\n' "$@" | sort -g |
    awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
div() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
RENAME_SIZES="2000 4000 8000"

meta_bench() {
  command -v fio >/dev/null || { echo "fio is not installed (scripts/install-deps)" >&2; exit 1; }
  truncate -s "$SIZE" ext4.img
  mkfs.ext4 -q -F ext4.img
  mkdir -p emnt
  declare -A all  # case -> the figures of every round
  printf '%-5s %-5s %10s %10s' round fs fio-KiB/s rm8000-s
  for n in $RENAME_SIZES; do printf ' %12s' "ren$n-ms"; done
  printf '\n'
  for round in $(seq 1 $ROUNDS); do
    for fs in tovek ext4; do
      mount_meta "$fs"
      rm -rf "${M:?}"/*
      settle
      local kib secs ms
      kib=$(fio_kib "$M")
      all[$fs-fio]+="$kib "
      rm -f "$M/fio.bin"
      many "$M/many" 8000
      settle
      secs=$(timed rm -r "$M/many")
      all[$fs-rm8000]+="$secs "
      printf '%-5s %-5s %10s %10s' "$round" "$fs" "$kib" "$secs"
      for n in $RENAME_SIZES; do
        many "$M/r$n" "$n"
        settle
        ms=$(rename_ms "$M/r$n")
        all[$fs-rename$n]+="$ms "
        printf ' %12s' "$ms"
        # The store holds 12286 entries: each folder goes before the next.
        rm -r "${M:?}/r$n"
      done
      printf '  (load %s)\n' "$(cut -d' ' -f1 /proc/loadavg)"
      rm -rf "${M:?}"/*
      umount_meta "$fs"
    done
  done
  local t e
  printf '\nmedian of %s rounds\n%-22s %10s %10s %8s\n' "$ROUNDS" case tovek ext4 ratio
  # shellcheck disable=SC2086  # the figures are words
  t=$(median ${all[tovek-fio]}); e=$(median ${all[ext4-fio]})
  printf '%-22s %10.0f %10.0f %8s  KiB/s, goal >= 0.5\n' "fio randwrite fsync=16" "$t" "$e" "$(div "$t" "$e")"
  # shellcheck disable=SC2086
  t=$(median ${all[tovek-rm8000]}); e=$(median ${all[ext4-rm8000]})
  printf '%-22s %9.3fs %9.3fs %8s  goal <= 3\n' "rm -r 8000 files" "$t" "$e" "$(div "$t" "$e")"
  for n in $RENAME_SIZES; do
    # shellcheck disable=SC2086
    t=$(median ${all[tovek-rename$n]}); e=$(median ${all[ext4-rename$n]})
    printf '%-22s %7.2f ms %7.2f ms\n' "rename in $n entries" "$t" "$e"
  done
}

case $PART in
  all) copy_bench; echo; meta_bench ;;
  copies) copy_bench ;;
  meta) meta_bench ;;
  *) echo "PART is all, copies or meta" >&2; exit 2 ;;
esac
