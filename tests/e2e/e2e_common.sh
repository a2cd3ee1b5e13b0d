# Shared start of the end-to-end checks; sourced, not run.
#   e2e_require_xvfb          exit 77 (skipped) when xvfb-run is missing
#   e2e_require_tools TOOL... exit 77 (skipped) when one of them is missing
#   e2e_home WORK             every file the program and the tool write
#                             stays in WORK (home, XDG folders, runtime)
#   e2e_make_disk WORK CLI    WORK/password and a new 16 MiB image WORK/e2e.img
#   e2e_unlock_steps          the script steps from the program's start to
#                             its main window on that image
#   e2e_run_script WORK TOVEK IMAGE SECONDS
#                             runs TOVEK on IMAGE under Xvfb with the script
#                             WORK/script (log in WORK/tovek.log); fails the
#                             check when it exits non-zero or the script does
#                             not reach its last step, "key Escape"

e2e_require_xvfb() {
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "SKIP: xvfb-run is not installed (apt-get install xvfb)"
    exit 77
  fi
}

# Skips the check (exit 77) unless every named program is installed; the
# Debian packages have the programs' names.
e2e_require_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "SKIP: $tool is not installed (apt-get install $*)"
      exit 77
    fi
  done
}

e2e_home() {
  local work="$1"
  export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
  export XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
}

e2e_make_disk() {
  local work="$1" cli="$2"
  umask 077
  printf 'e2e-pass\n' > "$work/password"
  "$cli" --password-file "$work/password" mkdisk "$work/e2e.img" --size 16M --label e2e >/dev/null
}

e2e_unlock_steps() {
  printf '%s\n' "wait tovek::DriveDialog" accept "wait tovek::PasswordDialog" "type e2e-pass" accept \
    "wait MainWindow"
}

e2e_run_script() {
  local work="$1" tovek="$2" image="$3" seconds="$4" status=0
  TOVEK_TEST_SCRIPT="$work/script" timeout "$seconds" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$tovek" --disk "$image" \
    > "$work/tovek.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    echo "FAIL: tovek exited with $status"
    cat "$work/tovek.log"
    exit 1
  fi
  grep -q "done: key Escape" "$work/tovek.log" || { echo "FAIL: script did not finish"; cat "$work/tovek.log"; exit 1; }
}
