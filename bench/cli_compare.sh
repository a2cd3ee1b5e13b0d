#!/usr/bin/env bash
# The command-line tool as a user runs it, against dd and mcopy, on demand:
#   bench/cli_compare.sh TOVEK_CLI [folder]        (folder defaults to /var/tmp)
# 1. tovek-cli export of a 1 GiB file against dd bs=1M of the same bytes
#    from the image to a local file, each after a sync, three rounds;
# 2. tovek-cli export of 1000 files of 4 KiB in 10 folders, and of 12,000
#    empty files in 12 folders, against mcopy -s of the same tree out of a
#    FAT32 image; each command also timed on one 2-byte file (its fixed
#    cost: for the tool the password check and the mount), three rounds;
# 3. tovek-cli import -r of the 1000 files into a fresh image (it ends with
#    the save, so everything is on the disk) against mcopy -s of them into a
#    fresh FAT32 image followed by `sync` of that image (an fsync), each also
#    timed on the 2-byte file, three rounds.
set -euo pipefail
CLI=$(realpath "$1")
DIR=$(mktemp -d "${2:-/var/tmp}/tovek-cli-compare-XXXXXX")
trap 'rm -rf "$DIR"' EXIT
cd "$DIR"
export XDG_STATE_HOME="$DIR/state" XDG_CONFIG_HOME="$DIR/config"
echo bench-password > pw
t() { local s; s=$(date +%s.%N); "$@" >/dev/null 2>&1; echo "$(date +%s.%N) - $s" | bc; }

"$CLI" --password-file pw mkdisk big.img --size 1300M >/dev/null
head -c 1073741824 /dev/urandom > big.bin
"$CLI" -d big.img --password-file pw import big.bin / && rm big.bin
mkdir out
echo "1 GiB file (data at byte 5 MiB of the image):"
for r in 1 2 3; do
  sync; a=$(t dd if=big.img of=out.bin bs=1M skip=5 count=1024); rm -f out.bin
  sync; b=$(t "$CLI" -d big.img --password-file pw export /big.bin out); rm -f out/big.bin
  echo "  round $r: dd $a s, tovek-cli export $b s"
done
rm big.img

echo x > one
mkdir -p small empty
for f in $(seq 0 9); do
  mkdir -p small/folder$f
  for i in $(seq 0 99); do head -c 4096 /dev/urandom > small/folder$f/file$i; done
done
for f in $(seq 0 11); do
  mkdir -p empty/folder$f
  (cd empty/folder$f && touch $(seq -f "file%g" 0 999))
done
for tree in small empty; do
  "$CLI" --password-file pw mkdisk $tree.img --size 256M >/dev/null
  "$CLI" -d $tree.img --password-file pw import -r $tree one /
  mkfs.fat -F 32 -C fat-$tree.img 262144 >/dev/null
  mcopy -s -i fat-$tree.img $tree one ::/
  echo "tree $tree:"
  for r in 1 2 3; do
    rm -rf o; mkdir o; a=$(t mcopy -s -i fat-$tree.img ::/$tree o)
    rm -rf o; mkdir o; af=$(t mcopy -s -i fat-$tree.img ::/one o)
    rm -rf o; mkdir o; b=$(t "$CLI" -d $tree.img --password-file pw export /$tree o)
    rm -rf o; mkdir o; bf=$(t "$CLI" -d $tree.img --password-file pw export /one o)
    echo "  round $r: mcopy -s $a s (fixed $af s), tovek-cli export $b s (fixed $bf s)"
  done
done

echo "import of tree small into a fresh image each time:"
fresh() { rm -f in.img fat-in.img
  "$CLI" --password-file pw mkdisk in.img --size 256M >/dev/null
  mkfs.fat -F 32 -C fat-in.img 262144 >/dev/null; }
for r in 1 2 3; do
  fresh; a=$(t sh -c 'mcopy -s -i fat-in.img small ::/ && sync fat-in.img')
  b=$(t "$CLI" -d in.img --password-file pw import -r small /)
  fresh; af=$(t sh -c 'mcopy -s -i fat-in.img one ::/ && sync fat-in.img')
  bf=$(t "$CLI" -d in.img --password-file pw import one /)
  echo "  round $r: mcopy -s + sync $a s (fixed $af s), tovek-cli import -r $b s (fixed $bf s)"
done
