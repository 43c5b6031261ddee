#!/bin/sh
# Runs a program under the openbox window manager on the display in $DISPLAY, for
# tests whose case depends on how a window manager stacks and places windows.
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The manager announces itself on the root window once it manages the screen.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
  tries=$((tries + 1))
  # Up to a minute: a loaded machine starts it slowly; one that died is not waited for.
  if [ "$tries" -gt 1200 ] || ! kill -0 "$wm" 2>/dev/null; then
    echo "openbox did not start" >&2
    kill "$wm" 2>/dev/null
    exit 1
  fi
  sleep 0.05
done
"$@"
rc=$?
kill "$wm" 2>/dev/null
wait "$wm" 2>/dev/null
exit $rc
