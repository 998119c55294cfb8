#!/usr/bin/env bash
# The platform in a real X window: under Xvfb with openbox as the window
# manager, platform_window_e2e opens the 640x480 "DEMO" window and presents
# a known frame; a screenshot of the screen must show it in the client area.
# F11 must fill the 1280x800 screen with the frame scaled to 1067x800,
# centred between black borders, and Alt+Enter bring the window back.
# Escape and P must come back as shortcuts 0 and 1, a close request from
# the window manager as event 16, and a message box must appear and go
# away with Return. Prints whether the present waits for vsync.
#
#   platform_window_e2e.sh PROGRAM
#
# PLATFORM_E2E_KEEP_SHOT=FILE and PLATFORM_E2E_KEEP_BOX=FILE keep the
# screenshots of the window and of the message box for a look by eye.
set -euo pipefail

if [ -z "${PLATFORM_E2E_IN_XVFB:-}" ]; then
  export PLATFORM_E2E_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

program=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.out "$work"/*.err; do
    [ -f "$f" ] && { echo "--- $f" >&2; cat "$f" >&2; }
  done
  exit 1
}

# wait_for FILE TEXT: until FILE has a line TEXT (10 s at most).
wait_for() {
  for _ in $(seq 100); do
    grep -qx -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "no line '$2' in $1"
}

# WIDTHxHEIGHT from xwininfo's report.
size_of() {
  echo "$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$1")x$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$1")"
}

# The colour of the screen pixel at (x, y), as #RRGGBB.
pixel() {
  convert "$work/shot.png" -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n 1
}

openbox >"$work/openbox.out" 2>&1 &
pids+=($!)
for _ in $(seq 300); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"

# A real window: whatever driver the caller's environment names, and no
# sound device is touched.
env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy "$program" >"$work/app.out" 2>"$work/app.err" &
app=$!
pids+=($app)
wait_for "$work/app.out" ready

info=$(xwininfo -name DEMO) || fail "no window named DEMO"
left=$(sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
top=$(sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
width=$(sed -n 's/.*Width: *\([0-9]*\).*/\1/p' <<<"$info")
height=$(sed -n 's/.*Height: *\([0-9]*\).*/\1/p' <<<"$info")
[ "$width" = 640 ] && [ "$height" = 480 ] || fail "client area ${width}x${height}"
# Centred on the 1280x800 screen (the frame adds a title bar above).
[ $((left + 320)) -ge 628 ] && [ $((left + 320)) -le 652 ] || fail "not centred: left $left"
# Without vsync the clock alone paces the frames, and stderr says so once.
vsync=$(sed -n 's/^vsync //p' "$work/app.out")
notes=$(grep -c 'renderer grants no vsync: frames are paced by the clock alone' "$work/app.err")
case "$vsync:$notes" in
  1:0 | 0:1) echo "present: vsync $vsync, $notes note on stderr" ;;
  *) fail "vsync $vsync with $notes notes on stderr" ;;
esac

import -window root "$work/shot.png"
if [ -n "${PLATFORM_E2E_KEEP_SHOT:-}" ]; then cp "$work/shot.png" "$PLATFORM_E2E_KEEP_SHOT"; fi
check() {  # check X Y COLOUR WHAT: client pixel (X, Y)
  local got
  got=$(pixel $((left + $1)) $((top + $2)))
  [ "$got" = "$3" ] || fail "$4 at ($1, $2): $got, expected $3"
}
check 5 5 "#000033" "background"
check 639 479 "#000033" "background, bottom-right corner"
check 20 30 "#FF0000" "blitted box, top-left"
check 119 79 "#FF0000" "blitted box, bottom-right"
check 120 80 "#000033" "beside the box"
check 300 200 "#00C033" "additive quad, top-left"
check 363 263 "#00C033" "additive quad, bottom-right"
check 364 264 "#000033" "beside the quad"

window=$(xdotool search --name '^DEMO$' | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"

# F11: the whole screen. 800 / 480 = 5 / 3, so the frame is 1067x800 with
# its left edge at 106; the box (20, 30)-(119, 79) covers 140..305 x 50..131
# and the quad (300, 200)-(363, 263) covers 606..711 x 333..439 (pixels
# on the edges are blends, so the checks stay inside and outside them).
xdotool key F11
wait_for "$work/app.out" "fullscreen 1"
sleep 0.3  # frames at the new size
info=$(xwininfo -id "$window")
size=$(size_of "$info")
[ "$size" = 1280x800 ] || fail "fullscreen window is $size"
import -window root "$work/shot.png"
if [ -n "${PLATFORM_E2E_KEEP_FULL:-}" ]; then cp "$work/shot.png" "$PLATFORM_E2E_KEEP_FULL"; fi
left=0 top=0
check 0 0 "#000000" "left border, top"
check 105 799 "#000000" "left border, bottom"
check 1173 0 "#000000" "right border"
check 1279 799 "#000000" "right border, bottom-right corner"
check 107 1 "#000033" "scaled frame, top-left"
check 1171 798 "#000033" "scaled frame, bottom-right"
check 142 52 "#FF0000" "scaled box, top-left"
check 303 129 "#FF0000" "scaled box, bottom-right"
check 309 90 "#000033" "right of the scaled box"
check 608 335 "#00C033" "scaled quad, top-left"
check 709 437 "#00C033" "scaled quad, bottom-right"
echo "F11: fullscreen 1280x800, frame 1067x800 between black borders"

xdotool key alt+Return
wait_for "$work/app.out" "fullscreen 0"
sleep 0.3
info=$(xwininfo -id "$window")
left=$(sed -n 's/.*Absolute upper-left X: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
top=$(sed -n 's/.*Absolute upper-left Y: *\(-\?[0-9]*\).*/\1/p' <<<"$info")
size=$(size_of "$info")
[ "$size" = 640x480 ] || fail "after Alt+Enter the window is $size"
import -window root "$work/shot.png"
check 20 30 "#FF0000" "blitted box after fullscreen, top-left"
check 120 80 "#000033" "beside the box after fullscreen"
echo "Alt+Enter: back to the 640x480 window"

xdotool key Escape
wait_for "$work/app.out" "event 13101 shortcut 0"
xdotool key p
wait_for "$work/app.out" "event 13101 shortcut 1"
wmctrl -c DEMO
wait_for "$work/app.out" "event 16"
wait "$app" || fail "the program exited with $?"

# The message box: modal, German text in a locale without UTF-8, one OK
# button that Return presses. SDL's box is not found by xdotool's search by
# name, but the window tree lists it.
LC_ALL=C LANG=C env -u SDL_VIDEODRIVER "$program" --box >"$work/box.out" 2>"$work/box.err" &
box_app=$!
pids+=($box_app)
box=""
for _ in $(seq 100); do
  box=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Fehler".*/\1/p' | head -n 1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no message box captioned Fehler"
# The box is as wide as its text: a locale that cannot encode the umlaut
# would cut the text there and leave a box of about 200 pixels.
box_width=$(xwininfo -id "$box" | sed -n 's/.*Width: *\([0-9]*\).*/\1/p')
[ "$box_width" -ge 400 ] || fail "message box only $box_width pixels wide: text cut short"
sleep 0.5
if [ -n "${PLATFORM_E2E_KEEP_BOX:-}" ]; then import -window root "$PLATFORM_E2E_KEEP_BOX"; fi
xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus --sync "$box" || true
xdotool key Return
wait_for "$work/box.out" "box dismissed"
wait "$box_app" || fail "the box program exited with $?"
[ ! -s "$work/box.err" ] || fail "the box also went to stderr"
echo "platform window e2e: passed"
