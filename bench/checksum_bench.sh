#!/usr/bin/env bash
# What the contents checksums cost, on demand:
#   bench/checksum_bench.sh TOVEK_CLI [BASELINE_CLI|-] [folder]   (folder defaults to /var/tmp)
# BASELINE_CLI is a tovek-cli built without checksums (the commit before
# them, same build type); both run in the same run, rounds alternating.
# Without one ("-"), 1 and 2 are left out.
# 1. import of a 1 GiB file (SIZE_MIB) into a fresh image, each tool, three
#    rounds (the import ends with its flush and the save);
# 2. export of that file from one image (which carries its checksum) to a
#    local file, each tool (the baseline does not check), three rounds;
# 2b. export of that file by TOVEK_CLI from the image, against the same
#    from a copy of the image whose record has the 16 checksum bytes zeroed
#    (read as "no checksum": the export copies without hashing, as before
#    checksums), three rounds;
# 3. fsck --verify-data of that image (the file fills the store) against
#    dd bs=4M of the same bytes to /dev/null, both from the page cache
#    (one read of each first), three rounds; the contents pass is the
#    time of fsck --verify-data less that of fsck alone (the unlock, the
#    mount and the metadata check).
# Printed: the seconds, and after/before (1 and 2) and dd/pass (3) ratios.
set -euo pipefail
CLI=$(realpath "$1")
BASE=${2:--}
[ "$BASE" = - ] || BASE=$(realpath "$BASE")
DIR=$(mktemp -d "${3:-/var/tmp}/tovek-sum-bench-XXXXXX")
trap 'rm -rf "$DIR"' EXIT
cd "$DIR"
export XDG_STATE_HOME="$DIR/state" XDG_CONFIG_HOME="$DIR/config"
SIZE_MIB=${SIZE_MIB:-1024}
echo bench-password > pw
t() { local s; s=$(date +%s.%N); "$@" >/dev/null 2>&1; echo "$(date +%s.%N) - $s" | bc; }
ratio() { echo "scale=3; $1 / $2" | bc; }
fresh() { rm -f "$1"; "$CLI" --password-file pw mkdisk "$1" --size $((SIZE_MIB + 8))M >/dev/null; }

head -c $((SIZE_MIB * 1048576)) /dev/urandom > big.bin
fresh a.img
"$CLI" -d a.img --password-file pw import big.bin /
mkdir out
if [ "$BASE" != - ]; then
echo "import of $SIZE_MIB MiB:"
for r in 1 2 3; do
  fresh b.img; sync; b=$(t "$BASE" -d b.img --password-file pw import big.bin /)
  fresh a.img; sync; a=$(t "$CLI" -d a.img --password-file pw import big.bin /)
  echo "  round $r: before $b s, after $a s, after/before $(ratio "$a" "$b")"
done
rm -f b.img

echo "export of $SIZE_MIB MiB:"
for r in 1 2 3; do
  sync; b=$(t "$BASE" -d a.img --password-file pw export /big.bin out); rm -f out/big.bin
  sync; a=$(t "$CLI" -d a.img --password-file pw export /big.bin out); rm -f out/big.bin
  echo "  round $r: before $b s, after $a s, after/before $(ratio "$a" "$b")"
done
fi
rm -f big.bin

# The file is record 2; the area starts at 1 MiB, its record table 1 MiB in.
cp --sparse=always a.img z.img
dd if=/dev/zero of=z.img bs=1 seek=$((1048576 + 1048576 + 2 * 256 + 240)) count=16 \
  conv=notrunc 2>/dev/null
echo "export of $SIZE_MIB MiB, checked against not hashed (checksum bytes zeroed):"
for r in 1 2 3; do
  sync; b=$(t "$CLI" -d z.img --password-file pw export /big.bin out); rm -f out/big.bin
  sync; a=$(t "$CLI" -d a.img --password-file pw export /big.bin out); rm -f out/big.bin
  echo "  round $r: not hashed $b s, checked $a s, checked/not hashed $(ratio "$a" "$b")"
done
rm -f z.img

# The data area starts 4 MiB into the area, which mkdisk puts at 1 MiB.
DD="dd if=a.img of=/dev/null bs=4M skip=5 count=$((SIZE_MIB / 4))"
$DD 2>/dev/null; "$CLI" -d a.img --password-file pw fsck --verify-data >/dev/null
echo "fsck --verify-data against dd, $SIZE_MIB MiB from the page cache:"
for r in 1 2 3; do
  d=$(t $DD)
  v=$(t "$CLI" -d a.img --password-file pw fsck --verify-data)
  f=$(t "$CLI" -d a.img --password-file pw fsck)
  # The contents pass alone: without the unlock, the mount and the
  # metadata check that fsck alone also makes.
  p=$(echo "$v - $f" | bc)
  echo "  round $r: dd $d s, verify-data $v s, fsck alone $f s, contents pass $p s, dd/pass $(ratio "$d" "$p")"
done
