# Shared start of the end-to-end checks; sourced, not run.
#   e2e_require_xvfb          exit 77 (skipped) when xvfb-run is missing
#   e2e_home WORK             every file the program and the tool write
#                             stays in WORK (home, XDG folders, runtime)
#   e2e_make_disk WORK CLI    WORK/password and a new 16 MiB image WORK/e2e.img
#   e2e_unlock_steps          the script steps from the program's start to
#                             its main window on that image

e2e_require_xvfb() {
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "SKIP: xvfb-run is not installed (apt-get install xvfb)"
    exit 77
  fi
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
  printf '%s\n' "wait CSelectDriveDlg" accept "wait CCheckPassWordDlg" "type e2e-pass" accept \
    "wait MainWindow"
}
