#!/usr/bin/env bash
# Runs the real updater in a real terminal (tmux) and reads the screen: the
# colours, the download progress line overwriting itself in place, and the
# key prompt that holds a failed run open until a key is pressed.
# Usage: terminal_test.sh PATH_TO_QuillmarshUpdater
set -euo pipefail
# 77 tells ctest the machine cannot run the check (SKIP_RETURN_CODE).
command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
updater=$(realpath "${1:?usage: terminal_test.sh UPDATER}")
work=$(mktemp -d)
socket="quill-terminal-$$"
server=
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- screen:"; cat "$work/screen" 2>/dev/null || true; exit 1; }

# An installation, and a package big enough for many progress lines.
mkdir -p "$work/install" "$work/package" "$work/site"
printf '#!/bin/sh\ntrue\n' > "$work/install/Quillmarsh"
chmod 755 "$work/install/Quillmarsh"
head -c 3000000 /dev/urandom > "$work/package/data.bin"
(cd "$work/package" && zip -q0r "$work/site/package.zip" .)
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
digest=$(sha256sum "$work/site/package.zip" | cut -d' ' -f1)
printf '{"version":"9.9","downloadUrl":"http://127.0.0.1:%s/package.zip","sha256Hash":"%s"}' \
  "$port" "$digest" > "$work/site/manifest.json"
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
server=$!
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1',$port),1)" 2>/dev/null && break
  sleep 0.1
done

# Waits until the screen shows the text, at most 30 seconds.
wait_for() {
  for _ in $(seq 300); do
    tmux -L "$socket" capture-pane -p -e -t quill > "$work/screen"
    grep -qF -- "$1" "$work/screen" && return 0
    sleep 0.1
  done
  fail "the screen never showed: $1"
}

runs=0
start() {
  # A tmux server of its own for each run: reusing one that is shutting down races.
  tmux -L "$socket" kill-server 2>/dev/null || true
  runs=$((runs + 1))
  socket="quill-terminal-$$-$runs"
  tmux -L "$socket" new-session -d -s quill -x 160 -y 60 \
    "env -u NO_COLOR TERM=xterm-256color '$updater' --manifest-url '$1' --install-dir '$work/install'; echo EXIT=\$?; sleep 60"
}

esc=$'\e'
# The screen shows the text in the colour with that ANSI code (tmux may put
# the background's code between the two).
coloured() { grep -qE "${esc}\[$1m(${esc}\[[0-9;]*m)*$2" "$work/screen"; }

# A whole update.
start "http://127.0.0.1:$port/manifest.json"
wait_for "EXIT="
grep -qF "EXIT=0" "$work/screen" || fail "the update did not succeed"
coloured 96 "===================== Updater Started" || fail "no cyan start rule"
coloured 92 "Manifest fetched successfully. Version: 9.9" || fail "no green success line"
coloured 94 "  ##  #  #" || fail "no blue banner"
progress=$(grep -c "Download progress:" "$work/screen" || true)
[ "$progress" -eq 1 ] || fail "the progress line should stand on one screen line, found $progress"
grep -qE "Download progress: 100\.0%" "$work/screen" || fail "the progress line did not reach 100.0%"

# A failed run waits for a key.
start "http://127.0.0.1:$port/missing.json"
wait_for "Press any key to exit..."
sleep 0.5
tmux -L "$socket" capture-pane -p -e -t quill > "$work/screen"
grep -qF "EXIT=" "$work/screen" && fail "the run ended without waiting for a key"
coloured 91 "Press any key to exit" || fail "the key prompt is not red"
tmux -L "$socket" send-keys -t quill x
wait_for "EXIT="
grep -qF "EXIT=1" "$work/screen" || fail "a failed run should exit with 1"

echo "terminal check passed"
