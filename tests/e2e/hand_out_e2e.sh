#!/usr/bin/env bash
# End-to-end check of handing files between the real tovek program and a
# real file manager (PCManFM) on one X display under Xvfb:
#   - notes.txt, copied with Ctrl+C in the list, is pasted with Ctrl+V in
#     PCManFM and lands with its bytes;
#   - photo.bin and the folder Album, selected in the file list, are dragged
#     (real pointer presses and moves through xdotool) onto PCManFM's folder
#     window and land there with their bytes;
#   - a file copied with Ctrl+C in PCManFM is pasted with Ctrl+V in the list
#     and imported into the store;
#   - the staging folder is empty afterwards, and gone with the program.
# tovek runs its test script (see docs/MAIN-WINDOW.md), which meets the
# driver below through files in the work folder.
#   hand_out_e2e.sh TOVEK TOVEK_CLI [SCREENSHOT_DIR]
# With SCREENSHOT_DIR, a picture of the drag over PCManFM's window is saved
# there as drag-out.png.
# Exit 77 (skipped) when xvfb-run, xdotool or pcmanfm is missing.
set -euo pipefail
TOVEK="$1"
CLI="$2"
SHOTS="${3:-}"

source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"
e2e_require_xvfb
e2e_require_tools xdotool pcmanfm
if [ -n "$SHOTS" ] && ! command -v import >/dev/null 2>&1; then
  echo "FAIL: the screenshot needs ImageMagick's import"
  exit 1
fi

work="$(mktemp -d /var/tmp/tovek-hand-out-e2e.XXXXXX)"
trap 'rm -rf "$work"' EXIT
e2e_home "$work"
mkdir -p "$XDG_CONFIG_HOME/tovek/Datas"
printf 'english' > "$XDG_CONFIG_HOME/tovek/Datas/language.txt"

e2e_make_disk "$work" "$CLI"
image="$work/e2e.img"
cli() { "$CLI" -d "$image" --password-file "$work/password" "$@"; }

# What the store holds, what PCManFM will copy, and its folder window's
# folder.
mkdir -p "$work/in/Album/Inner" "$HOME/dest" "$HOME/src"
head -c 300000 /dev/urandom > "$work/in/photo.bin"
head -c 70000 /dev/urandom > "$work/in/Album/one.bin"
printf 'inner\n' > "$work/in/Album/Inner/two.txt"
printf 'first line\nsecond line\n' > "$work/in/notes.txt"
head -c 5000 /dev/urandom > "$HOME/src/fromfm.bin"
cli import -r "$work/in/photo.bin" "$work/in/notes.txt" "$work/in/Album" / >/dev/null

{
  e2e_unlock_steps
  cat <<SCRIPT
expect photo.bin
where notes.txt $work/at-notes
waitfile $work/pasted-in-fm
select photo.bin
pick Album
where photo.bin $work/at-photo
waitfile $work/copied-in-fm
wait QMessageBox
answer OK
wait MainWindow
expect fromfm.bin
signal $work/imported
waitfile $work/checked
key Escape
SCRIPT
} > "$work/script"

# The driver: works the pointer and the keys of the X display as a user
# would, and checks what lands in PCManFM's folder.
cat > "$work/driver" <<'DRIVER'
#!/usr/bin/env bash
set -uo pipefail
work="$1"
shots="$2"
fail() { echo "driver: $*" >&2; cat "$work/pcmanfm.log" >&2; echo "$*" > "$work/driver.fail"; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...: until the command succeeds
  local seconds="$1"; shift
  for _ in $(seq $((seconds * 10))); do "$@" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
same() { cmp -s "$1" "$2"; }
fm="$(cat "$work/fm-window")"

wait_for 60 test -s "$work/at-notes" || fail "tovek never showed notes.txt"
read -r x y < "$work/at-notes"
xdotool mousemove "$x" "$y"
eval "$(xdotool getmouselocation --shell)"
tovek_window="$WINDOW"
xdotool windowfocus --sync "$tovek_window"
xdotool mousemove "$x" "$y" click 1
sleep 0.5
xdotool key ctrl+c
sleep 0.5
xdotool windowfocus --sync "$fm"
sleep 0.5
xdotool key ctrl+v
wait_for 30 same "$work/in/notes.txt" "$HOME/dest/notes.txt" ||
  fail "notes.txt was not pasted in PCManFM: $(ls -l "$HOME/dest")"

touch "$work/pasted-in-fm"

wait_for 60 test -s "$work/at-photo" || fail "tovek never showed photo.bin"
read -r x y < "$work/at-photo"
xdotool mousemove "$x" "$y"
eval "$(xdotool getwindowgeometry --shell "$fm")"
to_x=$((X + WIDTH / 2)); to_y=$((Y + HEIGHT / 2))
xdotool mousedown 1
sleep 0.3
for i in $(seq 1 25); do
  xdotool mousemove $((x + (to_x - x) * i / 25)) $((y + (to_y - y) * i / 25))
  sleep 0.05
done
# PCManFM asks for the files while the pointer moves over it and answers
# the positions that follow; a few more moves let it say it takes them.
sleep 2
for i in 1 2 3 4 5 6; do
  xdotool mousemove $((to_x + i % 2 * 3)) $((to_y + i))
  sleep 0.3
done
if [ -n "$shots" ]; then
  import -window root -crop 1260x560+0+0 "$shots/drag-out.png" || fail "no screenshot"
fi
xdotool mouseup 1
wait_for 30 same "$work/in/photo.bin" "$HOME/dest/photo.bin" ||
  fail "photo.bin did not land in PCManFM's folder: $(ls -lR "$HOME/dest")"
wait_for 30 diff -r "$work/in/Album" "$HOME/dest/Album" ||
  fail "Album did not land whole: $(ls -lR "$HOME/dest")"

# PCManFM's window goes to the folder of fromfm.bin, which it copies.
pcmanfm "$HOME/src" &
wait_for 30 bash -c "xdotool getwindowname $fm | grep -qx src" || fail "PCManFM did not open src"
xdotool windowfocus --sync "$fm"
sleep 0.5
xdotool key ctrl+a
sleep 0.3
xdotool key ctrl+c
sleep 0.5
touch "$work/copied-in-fm"
xdotool windowfocus --sync "$tovek_window"
sleep 0.5
xdotool key ctrl+v

wait_for 60 test -e "$work/imported" || fail "tovek never imported fromfm.bin"
# The copies handed out go once PCManFM has stopped reading them (looked
# at from the staging folder itself: a look inside a batch is a use).
staging_empty() { [ -z "$(ls -A "$XDG_RUNTIME_DIR"/tovek/staging-*/)" ]; }
wait_for 90 staging_empty ||
  fail "the staging folder is not empty: $(ls -A "$XDG_RUNTIME_DIR"/tovek/staging-*/)"
touch "$work/checked"
DRIVER
chmod +x "$work/driver"

# PCManFM's folder window first, to the right of where tovek's main window
# opens; then the driver beside tovek.
cat > "$work/session" <<'SESSION'
#!/usr/bin/env bash
work="$1"; shots="$2"; shift 2
pcmanfm "$HOME/dest" > "$work/pcmanfm.log" 2>&1 &
fm_pid=$!
for _ in $(seq 300); do
  fm="$(xdotool search --name '^dest$' 2>/dev/null | head -1)"
  [ -n "$fm" ] && break
  sleep 0.1
done
[ -n "$fm" ] || { echo "session: PCManFM shows no window"; cat "$work/pcmanfm.log"; exit 1; }
xdotool windowmove "$fm" 760 0
xdotool windowsize "$fm" 500 540
echo "$fm" > "$work/fm-window"
"$work/driver" "$work" "$shots" &
driver=$!
status=0
"$@" || status=$?
driver_status=0
wait "$driver" || driver_status=$?
kill "$fm_pid" 2>/dev/null || true
[ "$status" -eq 0 ] || exit "$status"
exit "$driver_status"
SESSION
chmod +x "$work/session"

shots=""
if [ -n "$SHOTS" ]; then
  mkdir -p "$SHOTS"
  shots="$(cd "$SHOTS" && pwd)"
fi
status=0
TOVEK_TEST_SCRIPT="$work/script" timeout 240 \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$work/session" "$work" "$shots" "$TOVEK" --disk "$image" \
  > "$work/tovek.log" 2>&1 || status=$?
if [ "$status" -ne 0 ] || [ -e "$work/driver.fail" ]; then
  echo "FAIL: exit $status; $(cat "$work/driver.fail" 2>/dev/null)"
  cat "$work/tovek.log"
  exit 1
fi
grep -q "done: key Escape" "$work/tovek.log" || { echo "FAIL: script did not finish"; cat "$work/tovek.log"; exit 1; }

# What came in from PCManFM is in the store with its bytes; what went out
# was exported from the program, so the activity log was open for it.
mkdir "$work/out"
cli export /fromfm.bin "$work/out" >/dev/null
cmp "$HOME/src/fromfm.bin" "$work/out/fromfm.bin"
cli fsck
# The staging folder went with the program.
if compgen -G "$XDG_RUNTIME_DIR/tovek/staging-*" >/dev/null; then
  echo "FAIL: the staging folder outlived the program: $(ls -la "$XDG_RUNTIME_DIR/tovek")"
  exit 1
fi
[ -n "$SHOTS" ] && echo "$SHOTS/drag-out.png"
echo "PASS"
