#!/usr/bin/env bash
# vexa-host.exe info on the Windows module (bundle and single file) prints the Linux
# host's listing of the Linux bundle line for line, but for the first line, which names
# the binary it loaded.
#   host_info_test.sh WINE_RUN HOST_EXE BUNDLE SINGLE_FILE LINUX_BUILD_DIR
set -euo pipefail
wine_run=$1
host=$2
bundle=$3
single=$4
linux=$5
if [ -z "$linux" ] || [ ! -x "$linux/cli/vexa-host" ] || [ ! -d "$linux/VexaTintrel.vst3" ]; then
  echo "skipped: no Linux build to compare with (VEXA_LINUX_BUILD_DIR=$linux)"
  exit 77
fi
reference=$("$linux/cli/vexa-host" info "$linux/VexaTintrel.vst3" | tail -n +2)
fail=0
for module in "$bundle" "$single"; do
  listing=$("$wine_run" "$host" info "$module" | tr -d '\r')
  echo "$listing" | head -1
  if ! diff <(echo "$reference") <(echo "$listing" | tail -n +2); then
    echo "FAIL: the listing of $module differs from the Linux one"
    fail=1
  fi
done
[ $fail = 0 ] && echo "$reference" | grep -E '^(class|  sub|parameters|program)'
exit $fail
