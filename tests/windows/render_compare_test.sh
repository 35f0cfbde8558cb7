#!/usr/bin/env bash
# The demo signal rendered through the Windows DLL (vexa-host.exe under wine) agrees with
# the Linux bundle's render (the Linux vexa-host) within a relative tolerance, for both
# factory presets at Threshold -30 dB, in 64-bit and in 32-bit processing. MinGW-w64's
# pow, exp and log10 are not glibc's, so the last bits of the gain table differ; the
# largest differences are printed.
#   render_compare_test.sh WINE_RUN HOST_EXE MODULE LINUX_BUILD_DIR WORK_DIR TOLERANCE
set -euo pipefail
wine_run=$1
host=$2
module=$3
linux=$4
work=$5
tolerance=$6
if [ -z "$linux" ] || [ ! -x "$linux/cli/vexa-host" ] || [ ! -d "$linux/VexaTintrel.vst3" ]; then
  echo "skipped: no Linux build to compare with (VEXA_LINUX_BUILD_DIR=$linux)"
  exit 77
fi
mkdir -p "$work"
"$linux/cli/vexa-host" demo-signal "$work/input.raw" >/dev/null
fail=0
for preset in 0 1; do
  for precision in 64 32; do
    args=(--preset "$preset" --set Threshold=-30 --rate 48000 --block 512 --precision "$precision")
    "$linux/cli/vexa-host" render "$linux/VexaTintrel.vst3" "$work/input.raw" "$work/linux.raw" "${args[@]}" >/dev/null
    "$wine_run" "$host" render "$module" "$work/input.raw" "$work/windows.raw" "${args[@]}" >/dev/null
    echo -n "preset $preset, $precision-bit: "
    "$linux/cli/vexa-host" compare "$work/linux.raw" "$work/windows.raw" --tolerance "$tolerance" || fail=1
  done
done
exit $fail
