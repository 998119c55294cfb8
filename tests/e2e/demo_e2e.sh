#!/usr/bin/env bash
# End to end: the real demo binary under Xvfb with a window manager.
#
#   demo_e2e.sh DEMO_BINARY OUTPUT_DIR
#
# Checks that "DEMO" opens at 640x480 and shows the composition (a
# screenshot goes to OUTPUT_DIR/demo_screenshot.png), that P freezes the
# picture and P again lets it move, that Escape and the close box each end
# the program with exit code 0 within a second, and that with no display at
# all it refuses to start with the failure message on stderr and exit code 0.
# Also prints the demo's CPU share while it runs. Re-runs itself inside
# xvfb-run when no X server was given to it.
set -uo pipefail
demo=$(realpath "$1")
out=$(realpath "$2")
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
  exec xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" "$@"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

openbox >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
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
size=$(xwininfo -id "$window" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
[ "$size" = 640x480 ] || fail "window is $size, not 640x480"
echo "window \"DEMO\" is 640x480"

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

# ---- the close box ends it
start_demo
wmctrl -c DEMO
expect_end_within_a_second "close box"
echo "e2e passed"
