# Sourced by the Windows build's test scripts (bash).
#
# start_wine_display WINE_RUN WORK SCREEN: skips the test (exit 77) without Xvfb or
# xdotool; empties WORK; a wine prefix of its own in WORK and an Xvfb of its own with
# SCREEN (WIDTHxHEIGHTxDEPTH) as $DISPLAY (a wine server started without a display would
# have no window driver); both stopped when the script exits.
start_wine_display() {
  local run=$1 dir=$2 screen=$3
  command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "skipped: Xvfb or xdotool missing"; exit 77; }
  rm -rf "$dir"
  mkdir -p "$dir"
  export VEXA_WINEPREFIX=$dir/wineprefix
  exec 3< <(Xvfb -displayfd 1 -screen 0 "$screen" -nolisten tcp 2>/dev/null)
  wine_session_xvfb=$!
  wine_session_run=$run
  local number
  read -r -t 10 number <&3 || { echo "FAIL: Xvfb did not start"; exit 1; }
  export DISPLAY=:$number
  trap '"$wine_session_run" --stop >/dev/null 2>&1; kill "$wine_session_xvfb" 2>/dev/null' EXIT
  "$run" --prepare || { echo "FAIL: no wine prefix"; exit 1; }
}

# The DLLs a Windows binary of ours may import: the system's and the C runtime every Windows has.
allowed_dlls='^(KERNEL32|USER32|GDI32|msvcrt|ADVAPI32|SHELL32|ole32|OLEAUT32|COMCTL32|WINMM|IMM32|UxTheme|api-ms-win-[a-z0-9-]+)\.dll$'
