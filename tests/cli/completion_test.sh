#!/usr/bin/env bash
# The bash completion of tovek-cli, called as bash calls it: commands,
# options, local paths, and store paths of a disk whose password file is on
# the line (and none without one).
#   completion_test.sh TOVEK_CLI COMPLETION_FILE
set -euo pipefail
CLI="$1"
source "$2"

work="$(mktemp -d /var/tmp/tovek-completion.XXXXXX)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"
printf 'comp-pass\n' > "$work/pw"
"$CLI" --password-file "$work/pw" mkdisk "$work/d.img" --size 16M >/dev/null
mkdir -p "$work/src/Docs" "$work/src/My Folder"
echo a > "$work/src/a.txt"
echo b > "$work/src/Docs/inner.txt"
"$CLI" -d "$work/d.img" --password-file "$work/pw" import -r "$work/src/Docs" "$work/src/a.txt" \
  "$work/src/My Folder" / >/dev/null
touch "$work/local-one.txt" "$work/local-two.txt"

# Completes the words (the last one is the word being typed).
complete_line() {
  COMP_WORDS=("$CLI" "$@")
  COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
  COMPREPLY=()
  _tovek_cli
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|'
}

failures=0
check() {  # expected, words...
  local want="$1"; shift
  local got
  got="$(complete_line "$@")"
  if [ "$got" != "$want" ]; then
    echo "FAIL: tovek-cli $*: got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}

D=(-d "$work/d.img" --password-file "$work/pw")
check "export|export-all"                 ex
check "--password-file"                   --pa
check "/Docs/|/My Folder/|/a.txt"         "${D[@]}" ls /
check "/Docs/|/My Folder/|/a.txt"         "${D[@]}" ls ""
check "/Docs/inner.txt"                   "${D[@]}" cat /Docs/
check "/a.txt"                            "${D[@]}" rm /a
check "/My Folder/"                       "${D[@]}" tree /My
check "/Docs/"                            "${D[@]}" mv /a.txt /D
check "--add-checksums|--repair|--verify-data" "${D[@]}" fsck --
check "--read-only|-f"                    "${D[@]}" mount -
check "mount"                             mou
check "-l"                                "${D[@]}" ls -
check ""                                  -d "$work/d.img" ls /
check ""                                  -d "$work/d.img" --password-file - ls /
check "$work/local-one.txt|$work/local-two.txt" "${D[@]}" import "$work/local-"
check "--keep-both|--replace"             "${D[@]}" import --
check "--size"                            mkdisk --si
check "$work/local-one.txt|$work/local-two.txt" --password-file "$work/local-"
[ "$failures" -eq 0 ] || exit 1
echo "completion: all cases as expected"
