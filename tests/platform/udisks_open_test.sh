#!/usr/bin/env bash
# A normal user reaches a USB-like disk through udisks2, as on a desktop.
# Runs the real udisksd and polkitd on a private system bus (dbus-daemon),
# with udev's record of one loop device, and a polkit rule that lets one
# test user open devices and not another:
#   - the allowed user lists, imports into, exports from and reads the disk
#     (its node is root:disk 0660, so every open goes through OpenDevice);
#   - the other user gets exit 3 and the message naming udisks2's refusal;
#   - with udisksd stopped, exit 3 and the message that it is not running.
#   udisks_open_test.sh TOVEK_CLI
# Exit 77 (skipped) without root, loop devices or the daemons.
set -euo pipefail
CLI="$1"

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "needs root (loop devices, test users, polkit rule)"
[ -e /dev/loop-control ] && command -v losetup >/dev/null || skip "no loop devices"
UDISKSD=/usr/libexec/udisks2/udisksd
POLKITD=/usr/lib/polkit-1/polkitd
UDEVD=/lib/systemd/systemd-udevd
for tool in "$UDISKSD" "$POLKITD" "$UDEVD" "$(command -v dbus-daemon || true)" \
            "$(command -v setpriv || true)" "$(command -v useradd || true)"; do
  [ -n "$tool" ] && [ -x "$tool" ] || skip "missing ${tool:-a tool} (packages udisks2, polkitd, udev, dbus, util-linux, passwd)"
done

work="$(mktemp -d /var/tmp/tovek-udisks.XXXXXX)"
chmod 755 "$work"
pids=()
loop=""
rule="/etc/polkit-1/rules.d/49-tovek-test-$$.rules"
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -f "$rule"
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; exit 1; }

# Two users outside the disk group: one that polkit allows, one it does not.
for u in tovek-ud-allowed tovek-ud-refused; do
  id "$u" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$u"
done

# The disk: a loop device made a Tovek disk by root.
printf 'ud-pass\n' > "$work/password"
chmod 644 "$work/password"
truncate -s 32M "$work/disk.img"
loop="$(losetup --find --show "$work/disk.img")"
"$CLI" --password-file "$work/password" --yes mkdisk "$loop" --label udisks >/dev/null
chown root:disk "$loop"
chmod 660 "$loop"

# udev's record of the loop device, which udisksd needs to publish it.  A
# udevd of our own runs only for this when none runs already.
dev_id="b$(stat -c '%Hr:%Lr' "$loop")"
if ! pgrep -x systemd-udevd >/dev/null; then
  "$UDEVD" >/dev/null 2>&1 &
  udevd_pid=$!
  sleep 0.5
  udevadm trigger --action=add "/sys/class/block/$(basename "$loop")"
  udevadm settle --timeout=30 || true
  kill "$udevd_pid"; wait "$udevd_pid" 2>/dev/null || true
else
  udevadm trigger --action=add "/sys/class/block/$(basename "$loop")"
  udevadm settle --timeout=30 || true
fi
[ -e "/run/udev/data/$dev_id" ] || skip "udev could not record $loop"
# udev may have reset the node's mode; a normal user must not open it.
chown root:disk "$loop"
chmod 660 "$loop"

# The private system bus, with polkit and udisks2 on it.
cat > "$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/system_bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_type="method_call"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
cat > "$rule" <<'RULE'
polkit.addRule(function(action, subject) {
  if (action.id.indexOf("org.freedesktop.udisks2.open-device") == 0 &&
      subject.user == "tovek-ud-allowed") {
    return polkit.Result.YES;
  }
});
RULE
dbus-daemon --config-file="$work/bus.conf" --nofork >/dev/null 2>&1 &
pids+=($!)
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/system_bus"
wait_for_name() {
  for _ in $(seq 100); do
    if busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" list 2>/dev/null | grep -q "^$1 "; then return 0; fi
    sleep 0.1
  done
  return 1
}
for _ in $(seq 50); do [ -S "$work/system_bus" ] && break; sleep 0.1; done
"$POLKITD" --no-debug >"$work/polkitd.log" 2>&1 &
pids+=($!)
wait_for_name org.freedesktop.PolicyKit1 || fail "polkitd did not start: $(cat "$work/polkitd.log")"
"$UDISKSD" >"$work/udisksd.log" 2>&1 &
udisksd_pid=$!
pids+=($udisksd_pid)
wait_for_name org.freedesktop.UDisks2 || fail "udisksd did not start: $(cat "$work/udisksd.log")"
obj="/org/freedesktop/UDisks2/block_devices/$(basename "$loop")"
for _ in $(seq 100); do
  busctl --address="$DBUS_SYSTEM_BUS_ADDRESS" introspect org.freedesktop.UDisks2 "$obj" \
    >/dev/null 2>&1 && break
  sleep 0.1
done
echo "udisksd $(dpkg-query -W -f='${Version}' udisks2 2>/dev/null) publishes $loop as $obj"

# Runs tovek-cli as user $1 with a home of its own; the rest are its words.
as_user() {
  local user="$1"; shift
  local home="$work/home-$user"
  mkdir -p "$home" && chown "$user" "$home"
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_STATE_HOME="$home/state" \
    setpriv --reuid="$user" --regid=nogroup --clear-groups -- "$CLI" "$@"
}

allowed=tovek-ud-allowed
as_user "$allowed" -d "$loop" --password-file "$work/password" ls / >/dev/null \
  || fail "the allowed user cannot list the disk"
mkdir -p "$work/in"
head -c 300000 /dev/urandom > "$work/in/payload.bin"
chmod -R a+rX "$work/in"
as_user "$allowed" -d "$loop" --password-file "$work/password" mkdir /Box \
  || fail "mkdir through udisks2"
as_user "$allowed" -d "$loop" --password-file "$work/password" import "$work/in/payload.bin" /Box \
  || fail "import through udisks2"
listing="$(as_user "$allowed" -d "$loop" --password-file "$work/password" ls /Box)"
[ "$listing" = "payload.bin" ] || fail "listing after the import: '$listing'"
out="$work/home-$allowed/out"
mkdir -p "$out" && chown "$allowed" "$out"
as_user "$allowed" -d "$loop" --password-file "$work/password" export /Box/payload.bin "$out" \
  || fail "export through udisks2"
cmp "$work/in/payload.bin" "$out/payload.bin" || fail "the exported file differs"
echo "allowed user: ls, mkdir, import, export through OpenDevice: ok"

# polkit says no.
set +e
as_user tovek-ud-refused -d "$loop" --password-file "$work/password" ls / >"$work/out" 2>"$work/err"
code=$?
set -e
[ "$code" -eq 3 ] || fail "refused user: exit $code, not 3 ($(cat "$work/err"))"
grep -q "udisks2 refused to open it" "$work/err" || fail "refusal message: $(cat "$work/err")"
grep -q "ask the administrator, or run with sudo" "$work/err" || fail "no advice: $(cat "$work/err")"
echo "refused user: exit 3: $(cat "$work/err")"

# udisks2 is not running.
kill "$udisksd_pid"; wait "$udisksd_pid" 2>/dev/null || true
set +e
as_user "$allowed" -d "$loop" --password-file "$work/password" ls / >"$work/out" 2>"$work/err"
code=$?
set -e
[ "$code" -eq 3 ] || fail "without udisksd: exit $code, not 3 ($(cat "$work/err"))"
grep -q "udisks2 is not running" "$work/err" || fail "missing-service message: $(cat "$work/err")"
echo "without udisksd: exit 3: $(cat "$work/err")"
