#!/usr/bin/env bash
# The Windows VexaTintrel.clap through vexa-host.exe under wine, on an Xvfb of its own:
#  1. its export table is exactly clap_entry and it imports Windows' own DLLs only;
#  2. vexa-host.exe info lists it line for line as the Linux host lists the Linux .clap
#     (but for the file it loaded and the scan times);
#  3. its renders of the demo signal equal the Windows VST3 module's bit for bit, 64 and
#     32-bit, with automation-free settings;
#  4. its editor's snapshot equals the Linux host's snapshot of the Linux VST3 bundle, and
#     an xdotool drag up the Power knob reaches the host as gesture begin, values, end.
#   clap_test.sh WINE_RUN OBJDUMP HOST_EXE CLAP VST3_DLL LINUX_BUILD_DIR WORK_DIR
set -uo pipefail
wine_run=$1
objdump=$2
host=$3
clap=$4
vst3=$5
linux=$6
work=$7
source "$(dirname "$0")/wine_session.sh"
start_wine_display "$wine_run" "$work" 1280x400x24
fail=0

# 1. Exports and imports.
dump=$("$objdump" -p "$clap")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | grep -E '^\s*\[\s*[0-9]+\]' |
  sed -E 's/^\s*\[\s*([0-9]+)\]\s+(\S+).*/\2/')
[ "$exports" = clap_entry ] || { echo "FAIL: exports: $exports"; fail=1; }
imports=$("$objdump" -p "$clap" | awk '/DLL Name:/ {print $3}')
while read -r dll; do
  [[ $dll =~ $allowed_dlls ]] || { echo "FAIL: VexaTintrel.clap imports $dll"; fail=1; }
done <<<"$imports"
echo "exports: $exports; imports: $(echo $imports)"

# 2. The listing.
listing=$("$wine_run" "$host" info "$clap" | tr -d '\r') || fail=1
echo "$listing" | grep -E '^(module|clap entry|plugin|port|presets|scan)'
if [ -n "$linux" ] && [ -x "$linux/cli/vexa-host" ] && [ -f "$linux/VexaTintrel.clap" ]; then
  reference=$("$linux/cli/vexa-host" info "$linux/VexaTintrel.clap" | grep -vE '^(module|scan):')
  diff <(echo "$reference") <(echo "$listing" | grep -vE '^(module|scan):') ||
    { echo "FAIL: the listing differs from the Linux one"; fail=1; }
else
  echo "(no Linux build to compare the listing with)"
fi

# 3. Renders against the VST3 module, on the same machine.
"$wine_run" "$host" demo-signal "$work/demo.raw" >/dev/null || fail=1
for bits in 64 32; do
  "$wine_run" "$host" render "$clap" "$work/demo.raw" "$work/clap$bits.raw" --set Threshold=-30 --precision $bits \
    >/dev/null || fail=1
  "$wine_run" "$host" render "$vst3" "$work/demo.raw" "$work/vst3$bits.raw" --set Threshold=-30 --precision $bits \
    >/dev/null || fail=1
  if cmp -s "$work/clap$bits.raw" "$work/vst3$bits.raw"; then
    echo "render $bits-bit: the .clap equals the VST3 module bit for bit"
  else
    echo "FAIL: the $bits-bit renders differ"
    fail=1
  fi
done

# 4. The editor: its picture, then a drag on Power (its knob spans (27, 40) to (105, 118)
# of the parent window, which lies at the screen's (0, 0)).
"$wine_run" "$host" snapshot "$clap" "$work/clap.png" || fail=1
if [ -n "$linux" ] && [ -x "$linux/cli/vexa-host" ]; then
  "$linux/cli/vexa-host" snapshot "$linux/VexaTintrel.vst3" "$work/linux.png" >/dev/null || fail=1
  echo -n "snapshot against the Linux VST3 editor: "
  "$linux/cli/vexa-host" compare "$work/linux.png" "$work/clap.png" || fail=1
fi
"$wine_run" "$host" edit "$clap" --seconds 120 --until "$work/stop" >"$work/edit.out" 2>&1 &
session=$!
for _ in $(seq 1 600); do
  grep -q 'editor open' "$work/edit.out" 2>/dev/null && break
  sleep 0.1
done
grep -q "editor open" "$work/edit.out" || { echo "FAIL: the editor did not open within 60 s"; fail=1; }
xdotool mousemove 66 80 mousedown 1
for y in 76 72 68 64 60 56 52; do
  xdotool mousemove 66 "$y"
  sleep 0.05
done
xdotool mouseup 1
sleep 1
touch "$work/stop"
wait "$session" || fail=1
tr -d '\r' <"$work/edit.out" >"$work/edit.log"
grep -E '^(gesture|value [0-9])' "$work/edit.log" | head -3
expect() { # expect REGEX WHAT
  grep -Eq "$1" "$work/edit.log" || { echo "FAIL: $2"; fail=1; }
}
expect '^gesture begin 0$' "no gesture begin on Power"
expect '^value 0 [0-9.]+$' "no value of Power"
expect '^gesture end 0$' "no gesture end on Power"
[ "$(grep -E '^(gesture|value [0-9])' "$work/edit.log" | head -1)" = "gesture begin 0" ] ||
  { echo "FAIL: the first event is not the gesture begin"; fail=1; }
[ "$(grep -E '^(gesture|value [0-9])' "$work/edit.log" | tail -1)" = "gesture end 0" ] ||
  { echo "FAIL: the last event is not the gesture end"; fail=1; }
exit $fail
