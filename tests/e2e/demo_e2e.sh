#!/usr/bin/env bash
# End to end: the real demo binary under Xvfb with a window manager.
#
#   demo_e2e.sh DEMO_BINARY OUTPUT_DIR ICON_PNG
#
# Checks that "DEMO" opens at 640x480 wearing the program icon ICON_PNG and
# shows the composition (a screenshot goes to OUTPUT_DIR/demo_screenshot.png),
# that Alt+Enter and F11 each switch it to fill the 1280x800 screen with the
# frame's aspect kept and back to 640x480 (OUTPUT_DIR/demo_fullscreen.png),
# that P freezes the picture and P again lets it move, that Escape and the
# close box each end the program with exit code 0 within a second, that
# without a sound device the failure message stands over a black window,
# and that with no display at all it refuses to start with the failure
# message on stderr and exit code 0. Also prints the demo's CPU share while
# it runs and what it says on stderr (whether it has vsync). Re-runs itself
# inside xvfb-run when no X server was given to it.
set -uo pipefail
demo=$(realpath "$1")
out=$(realpath "$2")
icon=$(realpath "$3")
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -z "${DEMO_E2E_IN_XVFB:-}" ]; then
  # Without a display at all (and no video driver named) the demo must not
  # run invisibly: failure A on stderr, exit code 0, at once.
  err=$(mktemp)
  timeout 10 env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
    "$demo" >/dev/null 2>"$err"
  code=$?
  [ $code -eq 0 ] || fail "no display: exit code $code"
  grep -q "Hast du DirectX installiert und eine 3D fähige Grafikkarte ?" "$err" ||
    fail "no display: message not on stderr: $(cat "$err")"
  rm -f "$err"
  echo "no display: failure message on stderr, exit code 0"
  export DEMO_E2E_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

# Up to 30 s for the window manager: the machine may be busy building.
openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 300); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
wmctrl -m >/dev/null 2>&1 || fail "openbox did not start"

export SDL_AUDIODRIVER=dummy
unset SDL_VIDEODRIVER

demo_pid=
start_demo() {
  "$demo" >"$work/stdout" 2>"$work/stderr" &
  demo_pid=$!
  pids+=("$demo_pid")
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --name '^DEMO$' 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$demo_pid" 2>/dev/null || fail "demo ended at start: $(cat "$work/stderr")"
    sleep 0.1
  done
  [ -n "$window" ] || fail "no window named DEMO"
  sleep 1  # a few dozen frames
}

# Waits up to a second for the demo to end; its exit code must be 0.
expect_end_within_a_second() {
  local what=$1 begin end code
  begin=$(date +%s%N)
  for _ in $(seq 100); do
    kill -0 "$demo_pid" 2>/dev/null || break
    sleep 0.01
  done
  end=$(date +%s%N)
  kill -0 "$demo_pid" 2>/dev/null && fail "$what: still running after a second"
  wait "$demo_pid"
  code=$?
  [ $code -eq 0 ] || fail "$what: exit code $code"
  echo "$what: ended in $(( (end - begin) / 1000000 )) ms with exit code 0"
}

shot() { import -window "$window" "$1" 2>/dev/null || fail "screenshot $1"; }

# Fraction (0..1) of the pixels in WxH+X+Y whose channel expression holds.
fraction() {  # fraction FILE GEOMETRY FX
  convert "$1" -crop "$2" +repage -fx "$3" -format '%[fx:mean]' info:
}
atleast() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }
atmost() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a <= b) }'; }

# ---- the window and the composition
start_demo
size_of() {
  xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}
size=$(size_of)
[ "$size" = 640x480 ] || fail "window is $size, not 640x480"
echo "window \"DEMO\" is 640x480"

# The icon: _NET_WM_ICON holds width, height and ARGB pixels; they must be
# exactly ICON_PNG's (the window manager would otherwise show its own).
expected=$(convert "$icon" -depth 8 rgb:- | od -An -v -tu1 |
  awk '{ for (i = 1; i <= NF; i++) c[n++] = $i }
       END {
         printf "48, 48"
         for (i = 0; i < n; i += 3) printf ", %u", 4278190080 + c[i] * 65536 + c[i + 1] * 256 + c[i + 2]
         print ""
       }')
got=$(xprop -id "$window" -notype -f _NET_WM_ICON 32c _NET_WM_ICON | sed 's/^_NET_WM_ICON = //')
[ "$got" = "$expected" ] || fail "the window's icon is not the program icon: ${got:0:60}..."
echo "icon: the program's own, 48x48"

shot "$out/demo_screenshot.png"
s="$out/demo_screenshot.png"
# Masks: black but for the scrollers' dark blue text.
top_lit=$(fraction "$s" 640x60+0+0 'r+g+b > 0')
bottom_lit=$(fraction "$s" 640x55+0+425 'r+g+b > 0')
atmost "$top_lit" 0.3 && atleast "$top_lit" 0.005 || fail "upper band: lit fraction $top_lit"
atmost "$bottom_lit" 0.3 && atleast "$bottom_lit" 0.005 || fail "lower band: lit fraction $bottom_lit"
text_red=$(fraction "$s" 640x60+0+0 'r > 0.05')
atmost "$text_red" 0 || fail "upper band: something red there ($text_red)"
# The middle is blue: background, bars, balls.
blue=$(fraction "$s" 640x365+0+60 'b > r && b >= g')
atleast "$blue" 0.8 || fail "middle: blue fraction $blue"
# Bright light blue-violet title glyphs somewhere outside the rotor.
title=$(fraction "$s" 640x230+0+95 'r > 0.45 && g > 0.4 && b > 0.6')
atleast "$title" 0.002 || fail "no title glyphs ($title)"
# Rotor: the centre is lit.
centre=$(fraction "$s" 8x8+316+236 'b > 0.2')
atleast "$centre" 0.5 || fail "rotor centre dark ($centre)"
echo "screenshot: masks $top_lit/$bottom_lit lit, middle $blue blue, title $title, rotor $centre"

# ---- fullscreen: Alt+Enter and F11 each switch it on and off
# On the 1280x800 screen the frame is scaled by 800 / 480 = 5 / 3: 1067x800
# with its left edge at 106. Row 400 is lit (dark blue at least) exactly
# there; the frame's middle from row 60 to 424, between its black mask
# bands, becomes rows 100 to 708, each lit nearly across.
toggle() {  # toggle KEY EXPECTED_SIZE
  local size=
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  xdotool key "$1"
  for _ in $(seq 100); do
    size=$(size_of)
    [ "$size" = "$2" ] && break
    sleep 0.1
  done
  [ "$size" = "$2" ] || fail "$1: window is $size, not $2"
  sleep 0.5  # frames at the new size
}
check_fullscreen() {  # check_fullscreen SHOT
  local lit_columns rows
  lit_columns=$(convert "$1" -crop 1280x1+0+400 +repage -depth 8 txt:- |
    awk -F'[,: ]+' 'NR > 1 && $0 !~ /#000000/ { if (first == "") first = $1; last = $1 }
                    END { print first "-" last }')
  [ "$lit_columns" = 106-1172 ] ||
    fail "fullscreen: row 400 lit at columns $lit_columns, not 106-1172"
  rows=$(convert "$1" -crop 1067x800+106+0 +repage -fx 'r + g + b > 0' -scale '1x800!' \
           -depth 16 txt:- |
    awk -F'[,: ()]+' 'NR > 1 && $4 > 0.9 * 65535 { if (first == "") first = $2; last = $2 }
                      END { print first "-" last }')
  local top=${rows%-*} bottom=${rows#*-}
  [ "$top" -ge 99 ] && [ "$top" -le 101 ] && [ "$bottom" -ge 706 ] && [ "$bottom" -le 709 ] ||
    fail "fullscreen: the frame's middle fills rows $rows, not 100-708: aspect lost"
  # Beside the frame: black.
  for border in 106x800+0+0 107x800+1173+0; do
    [ "$(fraction "$1" "$border" 'r + g + b > 0')" = 0 ] ||
      fail "fullscreen: border $border not black"
  done
}
toggle alt+Return 1280x800
import -window root "$out/demo_fullscreen.png" 2>/dev/null || fail "fullscreen screenshot"
check_fullscreen "$out/demo_fullscreen.png"
toggle F11 640x480
toggle F11 1280x800
import -window root "$work/full2.png" 2>/dev/null || fail "fullscreen screenshot"
check_fullscreen "$work/full2.png"
toggle alt+Return 640x480
shot "$work/back.png"
back_blue=$(fraction "$work/back.png" 640x365+0+60 'b > r && b >= g')
atleast "$back_blue" 0.8 || fail "back in the window: middle blue fraction $back_blue"
echo "fullscreen: Alt+Enter and F11 fill 1280x800, the frame at 1067x800 between black borders;" \
  "both return to 640x480"

# ---- CPU share while running (61 frames per second)
ticks=$(getconf CLK_TCK)
cpu() { awk '{ print $14 + $15 }' "/proc/$demo_pid/stat"; }
c0=$(cpu); t0=$(date +%s%N)
sleep 5
c1=$(cpu); t1=$(date +%s%N)
awk -v c=$((c1 - c0)) -v t=$((t1 - t0)) -v hz="$ticks" \
  'BEGIN { printf "cpu share while running: %.1f %% of one core\n", 100 * c / hz / (t / 1e9) }'

# ---- P freezes the picture, P again lets it move
shot "$work/run1.png"; sleep 0.4; shot "$work/run2.png"
moving=$(compare -metric AE "$work/run1.png" "$work/run2.png" null: 2>&1)
atleast "$moving" 1000 || fail "running: the picture does not move ($moving pixels differ)"
xdotool windowactivate --sync "$window" key p
sleep 1.2  # the 500 ms rest, then the music already mixed plays out
shot "$work/pause1.png"; sleep 0.5; shot "$work/pause2.png"
# Title, balls, bars and rotor stand still; only the meters may move, and
# with the music silent they have shrunk to nothing.
still=$(compare -metric AE "$work/pause1.png" "$work/pause2.png" null: 2>&1)
atmost "$still" 0 || fail "paused: $still pixels changed"
xdotool windowactivate --sync "$window" key p
sleep 1
shot "$work/resume1.png"; sleep 0.4; shot "$work/resume2.png"
moving=$(compare -metric AE "$work/resume1.png" "$work/resume2.png" null: 2>&1)
atleast "$moving" 1000 || fail "resumed: the picture does not move ($moving pixels differ)"
echo "P: $still pixels change while paused, $moving after resuming"

# ---- Escape ends it
xdotool windowactivate --sync "$window" key Escape
expect_end_within_a_second "Escape"
[ ! -s "$work/stderr" ] || echo "demo stderr: $(cat "$work/stderr")"
no_vsync='^platform: the .* renderer grants no vsync: frames are paced by the clock alone and may tear$'
grep -v "$no_vsync" "$work/stderr" | grep -q . &&
  fail "the demo said more on stderr than whether it has vsync"

# ---- the close box ends it
start_demo
wmctrl -c DEMO
expect_end_within_a_second "close box"

# ---- no sound device (failure D): the message stands over a black window
# The screen behind is painted grey first, so a window that shows what was
# there before cannot pass for black.
convert -size 1280x800 xc:'#808080' "$work/root.png"
display -window root "$work/root.png" 2>/dev/null || true
SDL_AUDIODRIVER=no_such_driver "$demo" >"$work/stdout" 2>"$work/stderr" &
demo_pid=$!
pids+=("$demo_pid")
box=
for _ in $(seq 100); do
  box=$(xwininfo -root -tree | sed -n 's/^ *\(0x[0-9a-f]*\) "Fehler".*/\1/p' | head -n 1)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no sound device: no message box captioned Fehler"
window=$(xdotool search --name '^DEMO$' 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no sound device: no window named DEMO behind the message"
sleep 0.5
geometry() {  # geometry WINDOW: WxH+X+Y of its client area on the screen
  xwininfo -id "$1" |
    awk '/Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
         /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
}
import -window root "$work/failure.png" 2>/dev/null || fail "failure D screenshot"
grey=$(fraction "$work/failure.png" 1280x100+0+700 'abs(r - 0.5) < 0.01')
atleast "$grey" 0.99 || fail "failure D: the screen behind is not grey ($grey)"
# The box with its frame (title bar above, borders) painted out in black.
read -r bw bh bx by < <(geometry "$box" | tr 'x+' '  ')
convert "$work/failure.png" -fill black \
  -draw "rectangle $((bx - 10)),$((by - 30)) $((bx + bw + 10)),$((by + bh + 10))" \
  "$work/failure_masked.png"
lit=$(fraction "$work/failure_masked.png" "$(geometry "$window")" 'r + g + b > 0')
atmost "$lit" 0 || fail "failure D: the window is not black under the message ($lit of it lit)"
xdotool windowactivate --sync "$box" 2>/dev/null ||
  xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
for _ in $(seq 200); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.05; done
kill -0 "$demo_pid" 2>/dev/null && fail "failure D: still running after OK"
wait "$demo_pid"
code=$?
[ $code -eq 0 ] || fail "failure D: exit code $code"
grep -q "konnte nicht initialisiert werden" "$work/stderr" &&
  fail "failure D: the message went to stderr instead of the box"
echo "no sound device: the message over a black window, exit code 0 after OK"
echo "e2e passed"
