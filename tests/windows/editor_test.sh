#!/usr/bin/env bash
# The Windows editor under wine, on an Xvfb of its own, in a wine prefix of its own (a wine
# server started without a display would have no window driver):
#  0. the Win32 window's own test program (win32_window_test.cpp);
#  1. vexa-host.exe snapshot draws the same picture as the Linux host's snapshot of the
#     Linux bundle (both decode the images with the same libpng and draw the text with the
#     same FreeType, so no difference is allowed);
#  2. an xdotool drag up the Power knob turns it, with beginEdit, performEdit and endEdit,
#     and the knob's window never takes the keyboard focus;
#  3. a click on Power's value text opens a real EDIT control, which takes the focus; typing
#     25 and Enter sets Power to 25 ms;
#  4. one wheel notch up on Attack raises it by 0.01 (normalised), with Control by 0.001 on
#     Release; a double-click on Softness returns it to its default, -2;
#  5. at 150 %: snapshot --scale 1.5 against the Linux host's, a drag of 42 window pixels
#     (28 panel pixels) that turns Power as far as 28 pixels at 100 %, typing into the EDIT
#     control; and with wine at 144 dpi the window's DPI gives the factor 1.5.
#   editor_test.sh WINE_RUN HOST_EXE MODULE LINUX_BUILD_DIR WORK_DIR WINDOW_TEST_EXE
set -uo pipefail
wine_run=$1
host=$2
module=$3
linux=$4
work=$5
window_test=$6
source "$(dirname "$0")/wine_session.sh"
start_wine_display "$wine_run" "$work" 1800x400x24
fail=0

# 0. The window's own tests.
"$wine_run" "$window_test" --gtest_brief=1 | tr -d '\r' || fail=1

# 1. The picture.
"$wine_run" "$host" snapshot "$module" "$work/windows.png" || fail=1
if [ -n "$linux" ] && [ -x "$linux/cli/vexa-host" ]; then
  "$linux/cli/vexa-host" snapshot "$linux/VexaTintrel.vst3" "$work/linux.png" >/dev/null || fail=1
  echo -n "snapshot against Linux: "
  "$linux/cli/vexa-host" compare "$work/linux.png" "$work/windows.png" || fail=1
else
  echo "(no Linux build to compare the snapshot with)"
fi

# open_editor NAME [ARGS...]: vexa-host.exe edit in the background (output in NAME.out),
# waiting until the editor shows; the session ends when the stop file appears (at the
# latest after 120 s).
open_editor() {
  local name=$1
  shift
  rm -f "$work/stop"
  "$wine_run" "$host" edit "$module" "$@" --seconds 120 --until "$work/stop" >"$work/$name.out" 2>&1 &
  session=$!
  for _ in $(seq 1 600); do
    grep -q 'editor open' "$work/$name.out" 2>/dev/null && break
    sleep 0.1
  done
  grep -q "editor open" "$work/$name.out" || { echo "FAIL: the editor ($name) did not open within 60 s"; fail=1; }
}
# drag_and_type X Y0 Y...: a drag at X from Y0 through the Ys, then a click on the value
# text at (X2, Y2) = the last two arguments, typing 25 and Enter.
drag_and_type() {
  local x=$1 y0=$2
  shift 2
  local args=("$@") n=$#
  local tx=${args[n - 2]} ty=${args[n - 1]}
  xdotool mousemove "$x" "$y0" mousedown 1
  for y in "${args[@]:0:n-2}"; do
    xdotool mousemove "$x" "$y"
    sleep 0.05
  done
  xdotool mouseup 1
  sleep 0.3
  xdotool mousemove "$tx" "$ty" click 1
  sleep 0.8 # the EDIT control opens and takes the focus
  xdotool type --delay 50 25
  xdotool key Return
}

# 2 and 3. The parent window lies at the screen's (0, 0); the Power knob's image spans
# (27, 40) to (105, 118), its value text (27, 119) to (105, 139).
open_editor edit
drag_and_type 66 80 76 72 68 64 60 56 52 60 130
sleep 0.3
xdotool mousemove 169 80 click 4
sleep 0.2
xdotool mousemove 272 80 keydown ctrl click 4 keyup ctrl
sleep 0.2
xdotool mousemove 581 80 click --repeat 2 --delay 80 1
sleep 1 # the editor handles what is still queued
touch "$work/stop"
wait "$session" || fail=1
tr -d '\r' <"$work/edit.out" >"$work/edit.log" # wine's console writes CR LF
cat "$work/edit.log"

expect() { # expect REGEX WHAT
  grep -Eq "$1" "$work/edit.log" || { echo "FAIL: $2"; fail=1; }
}
expect '^beginEdit 0$' "no beginEdit of Power"
expect '^performEdit 0 0\.3[3-9]' "the drag did not raise Power"
expect '^endEdit 0$' "no endEdit of Power"
expect '^window Edit$' "no EDIT control appeared"
expect '^focus Edit$' "the EDIT control never had the keyboard focus"
expect '^value Power = 25\.0$' "typing 25 and Enter did not set Power to 25 ms"
expect '^performEdit 1 0\.311511$' "a wheel notch did not raise Attack by 0.01"
expect '^performEdit 2 0\.302511$' "a wheel notch with Control did not raise Release by 0.001"
expect '^value Softness = -2\.0$' "a double-click did not return Softness to its default"
if grep -q '^focus VexaEditor' "$work/edit.log"; then
  echo "FAIL: the editor's window took the keyboard focus"
  fail=1
fi

# 5. At 150 %.
"$wine_run" "$host" snapshot "$module" "$work/windows-150.png" --scale 1.5 || fail=1
if [ -n "$linux" ] && [ -x "$linux/cli/vexa-host" ]; then
  "$linux/cli/vexa-host" snapshot "$linux/VexaTintrel.vst3" "$work/linux-150.png" --scale 1.5 >/dev/null || fail=1
  echo -n "snapshot at 150 % against Linux: "
  "$linux/cli/vexa-host" compare "$work/linux-150.png" "$work/windows-150.png" || fail=1
fi
open_editor edit150 --scale 1.5
drag_and_type 99 120 114 108 102 96 90 84 78 90 195
sleep 1
touch "$work/stop"
wait "$session" || fail=1
tr -d '\r' <"$work/edit150.out" >"$work/edit150.log"
cat "$work/edit150.log"
grep -q '^performEdit 0 0\.386935$' "$work/edit150.log" ||
  { echo "FAIL: 42 window pixels at 150 % did not turn Power as 28 pixels do at 100 %"; fail=1; }
grep -q '^value Power = 25\.0$' "$work/edit150.log" ||
  { echo "FAIL: typing 25 and Enter at 150 % did not set Power to 25 ms"; fail=1; }

"$wine_run" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 || fail=1
"$wine_run" --stop >/dev/null 2>&1
VEXA_EXPECT_NATIVE_SCALE=1.5 "$wine_run" "$window_test" --gtest_brief=1 \
  --gtest_filter='*NativeContentScaleIsTheParentWindowsDpi*' | tr -d '\r' || fail=1
exit $fail
