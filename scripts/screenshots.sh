#!/usr/bin/env bash
# Takes the README's pictures of the desktop program: the main window (showing the demo page of
# scripts/demo, served on loopback), the settings, help and result windows, a save confirmation
# in front of its settings window and the FTP settings under a dark palette, as PNGs in
# docs/screenshots/. Runs on a virtual X display of its own (xvfb-run) with a window manager
# (openbox), so it works without a desktop; the side page stays off, so nothing beyond
# 127.0.0.1 is reached.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" >/dev/null
mkdir -p "$root/docs/screenshots"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  openbox --sm-disable 2>/dev/null &
  wm=$!
  # The window manager has taken the display once it names itself on the root window.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
    sleep 0.1
  done
  status=0
  "$1" "$2" "$3" || status=$?
  kill "$wm"
  wait "$wm" 2>/dev/null || true
  exit "$status"' screenshots \
  "$root/build/tests/gui/screenshot_tool" "$root/docs/screenshots" "$root/scripts/demo/index.php" \
  2> >(grep -v -e '^ *\*' -e 'Init Parameters' -e '^Using ' -e '^QSG RHI' -e '^$' >&2)
