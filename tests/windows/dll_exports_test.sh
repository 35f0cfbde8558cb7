#!/usr/bin/env bash
# The DLLs' export tables hold exactly ExitDll, GetPluginFactory and InitDll with ordinals
# 1, 2 and 3, and they import from Windows' own DLLs only (so does vexa-host.exe).
#   dll_exports_test.sh OBJDUMP SINGLE_FILE BUNDLE_BINARY HOST_EXE
set -euo pipefail
objdump=$1
single=$2
bundled=$3
host=$4
fail=0

cmp -s "$single" "$bundled" || { echo "FAIL: the bundle's DLL differs from the single file"; fail=1; }

# objdump -p prints "[Ordinal/Name Pointer] Table" entries as "[   i] Name" (i from 0) and
# the ordinal base; the name table is sorted, so ordinal = base + i in name order.
dump=$("$objdump" -p "$single")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | grep -E '^\s*\[\s*[0-9]+\]' |
  sed -E 's/^\s*\[\s*([0-9]+)\]\s+(\S+).*/\1 \2/')
base=$(awk '/^Ordinal Base/ {print $3}' <<<"$dump" | sort -u)
expected=$'0 ExitDll\n1 GetPluginFactory\n2 InitDll'
if [ "$exports" != "$expected" ] || [ "$base" != 1 ]; then
  echo "FAIL: exports (ordinal base $base):"
  echo "$exports"
  fail=1
fi
count=$(grep -cE '^\s*\[\s*[0-9]+\] \+base\[' <<<"$dump" || true)
[ "$count" = 3 ] || { echo "FAIL: $count entries in the export address table"; fail=1; }

# Windows' own DLLs (wine_session.sh's list).
source "$(dirname "$0")/wine_session.sh"
for binary in "$single" "$host"; do
  imports=$("$objdump" -p "$binary" | awk '/DLL Name:/ {print $3}')
  while read -r dll; do
    if ! [[ $dll =~ $allowed_dlls ]]; then
      echo "FAIL: $(basename "$binary") imports $dll"
      fail=1
    fi
  done <<<"$imports"
  echo "$(basename "$binary") imports: $(echo $imports)"
done
[ $fail = 0 ] && echo "exports: $(echo $exports)"
exit $fail
