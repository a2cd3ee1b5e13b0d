#!/usr/bin/env bash
# What one small change writes to the disk, on demand:
#   bench/write_pages.sh TOVEK_CLI [folder]        (folder defaults to /var/tmp)
# On a 512 MiB image (area at byte 28672) holding a few entries, each of
# mkdir, import of one 4 KiB file, mv (a rename), mv of a folder into
# another and rm of one file is run by tovek-cli under strace; the same
# changes are made with mtools (mmd, mcopy, mren, mmove, mdel) on a FAT32
# image of the same size holding the same entries.  For each: the writes to
# the image, the distinct 4 KiB pages of the image they touch and their
# bytes (file contents included), as the system calls show them.
set -euo pipefail
CLI=$(realpath "$1")
DIR=$(mktemp -d "${2:-/var/tmp}/tovek-write-pages-XXXXXX")
trap 'rm -rf "$DIR"' EXIT
cd "$DIR"
export XDG_STATE_HOME="$DIR/state" XDG_CONFIG_HOME="$DIR/config"
echo bench-password > pw
head -c 4096 /dev/urandom > one4k
for i in 1 2 3; do head -c 100000 /dev/urandom > file$i; done

# Counts the writes of a strace log to the image at path $1.
count() {
  python3 - "$1" trace.txt <<'EOF'
import re, sys
image, log = sys.argv[1], sys.argv[2]
pos, pages, nbytes, writes = {}, set(), 0, 0
call = re.compile(r'^(?:\d+ +)?(\w+)\((\d+)<([^>]*)>, (.*)\) += (-?\d+)')
for line in open(log):
    m = call.match(line)
    if not m or m.group(3) != image:
        continue
    name, fd, args, result = m.group(1), m.group(2), m.group(4), int(m.group(5))
    if name in ('lseek', '_llseek'):
        pos[fd] = result
        continue
    if result <= 0:
        continue
    if name in ('pwrite64', 'pwritev', 'pwritev2'):
        at = int(args.rsplit(', ', 1)[1]) if name == 'pwrite64' else int(args.rsplit(', ', 2)[1])
    elif name in ('write', 'writev'):
        at = pos.get(fd, 0)
        pos[fd] = at + result
    else:
        continue
    writes += 1
    nbytes += result
    pages.update(range(at // 4096, (at + result - 1) // 4096 + 1))
print(f"{writes:6d} writes {len(pages):6d} pages {nbytes:9d} bytes")
EOF
}
traced() {
  local image=$1
  shift
  strace -f -y -e trace=write,writev,pwrite64,pwritev,pwritev2,lseek -o trace.txt "$@" >/dev/null 2>&1
  count "$(realpath "$image")"
}

"$CLI" --password-file pw mkdisk store.img --size 512M --area-offset 28672 >/dev/null
"$CLI" -d store.img --password-file pw mkdir /Old >/dev/null
"$CLI" -d store.img --password-file pw import file1 file2 file3 / >/dev/null
mkfs.fat -F 32 -C fat.img 524288 >/dev/null
mmd -i fat.img ::/Old
mcopy -i fat.img file1 file2 file3 ::/

echo "change                      tovek-cli                                   mtools on FAT32"
row() {
  local what=$1 ours=$2 theirs=$3
  printf '%-27s %s   %s\n' "$what" "$ours" "$theirs"
}
row "mkdir" "$(traced store.img "$CLI" -d store.img --password-file pw mkdir /Docs)" "$(traced fat.img mmd -i fat.img ::/Docs)"
row "import of a 4 KiB file" "$(traced store.img "$CLI" -d store.img --password-file pw import one4k /)" \
  "$(traced fat.img mcopy -i fat.img one4k ::/)"
row "mv (rename)" "$(traced store.img "$CLI" -d store.img --password-file pw mv /one4k /renamed)" \
  "$(traced fat.img mren -i fat.img ::/one4k ::/renamed)"
row "mv of a folder into another" "$(traced store.img "$CLI" -d store.img --password-file pw mv /Old /Docs)" \
  "$(traced fat.img mmove -i fat.img ::/Old ::/Docs/)"
row "rm of one file" "$(traced store.img "$CLI" -d store.img --password-file pw rm /renamed)" \
  "$(traced fat.img mdel -i fat.img ::/renamed)"
