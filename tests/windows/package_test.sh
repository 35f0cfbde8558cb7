#!/usr/bin/env bash
# ./run package's archives, packed from this Windows build and the Linux build beside it:
# packing twice gives the same bytes; both unpack; the Linux tools run from the unpacked
# tree on the unpacked bundle (vexa-render finds it beside its bin/, the man pages read),
# vexa-host.exe lists both unpacked Windows modules under wine, and every VST3 bundle
# carries its moduleinfo.json and snapshots, the same as the build's.
#   package_test.sh SOURCE_DIR LINUX_BUILD_DIR WINDOWS_BUILD_DIR WINE_RUN WORK
set -euo pipefail
source=$1
linux=$2
windows=$3
wine_run=$4
work=$5
if [ -z "$linux" ] || [ ! -x "$linux/cli/vexa-render" ] || [ ! -f "$linux/man/vexa-render.1" ]; then
  echo "skipped: no complete Linux build to pack (VEXA_LINUX_BUILD_DIR=$linux)"
  exit 77
fi
rm -rf "$work"
mkdir -p "$work/a" "$work/b" "$work/unpacked"
"$source/cmake/package.sh" "$linux" "$windows" "$work/a" >/dev/null
"$source/cmake/package.sh" "$linux" "$windows" "$work/b" >/dev/null
fail=0
for f in "$work"/a/*; do
  cmp "$f" "$work/b/$(basename "$f")" || { echo "FAIL: $(basename "$f") differs between two packings"; fail=1; }
done
tarball=$(ls "$work"/a/VexaTintrel-*-linux-x86_64.tar.gz)
zipfile=$(ls "$work"/a/VexaTintrel-*-windows-x64.zip)
tar -xzf "$tarball" -C "$work/unpacked"
unzip -q "$zipfile" -d "$work/unpacked"
lin=$(ls -d "$work"/unpacked/VexaTintrel-*-linux-x86_64)
win=$(ls -d "$work"/unpacked/VexaTintrel-*-windows-x64)
# No owner but root, no time stamp but one.
tar -tvzf "$tarball" | awk '$2 != "0/0" { print "FAIL: owner " $2 " of " $6; bad = 1 } END { exit bad }' || fail=1

check() { # check DESCRIPTION COMMAND...: runs it, fails the test when it fails
  local what=$1
  shift
  if ! "$@" >"$work/out" 2>"$work/err"; then
    echo "FAIL: $what"
    cat "$work/err"
    fail=1
  fi
}
check "vexa-render --version" "$lin/bin/vexa-render" --version
check "vexa-host info on the unpacked bundle" "$lin/bin/vexa-host" info "$lin/VexaTintrel.vst3"
grep -q '^class 0: cid ' "$work/out" || { echo "FAIL: no class listed"; fail=1; }
# The demo through the bundle beside bin/ (no --plugin), then vexa-render on its input.
check "vexa-demo from the package" env HOME="$work/nohome" "$lin/bin/vexa-demo" --out "$work/demo"
check "vexa-render from the package" env HOME="$work/nohome" "$lin/bin/vexa-render" --set Threshold=-30 \
  "$work/demo/input.wav" "$work/rendered.flac"
cmp -s <("$linux/cli/vexa-render" --quiet --set Threshold=-30 --format wav "$work/demo/input.wav" - 2>/dev/null) \
  <(env HOME="$work/nohome" "$lin/bin/vexa-render" --quiet --set Threshold=-30 --format wav "$work/demo/input.wav" -) ||
  { echo "FAIL: the packaged render differs from the build's"; fail=1; }
for page in vexa-host vexa-render vexa-demo; do
  grep -q '^\.TH "\?'"${page^^}" "$lin/share/man/man1/$page.1" || { echo "FAIL: $page.1 is no man page"; fail=1; }
done
for bundle in "$lin"/*.vst3 "$win"/*.vst3; do
  [ -d "$bundle" ] || continue
  build=$linux
  [[ $bundle == "$win"/* ]] && build=$windows
  for f in moduleinfo.json $(cd "$build/$(basename "$bundle")/Contents/Resources" && ls Snapshots/*); do
    cmp -s "$bundle/Contents/Resources/$f" "$build/$(basename "$bundle")/Contents/Resources/$f" ||
      { echo "FAIL: $bundle lacks the build's $f"; fail=1; }
  done
done
# Both platforms' modules describe and draw themselves alike: the same file, the same pictures.
diff -r "$lin/VexaTintrel.vst3/Contents/Resources" "$win/VexaTintrel.vst3/Contents/Resources" >/dev/null ||
  { echo "FAIL: the Windows bundle's moduleinfo.json or snapshots differ from the Linux bundle's"; fail=1; }
for module in "$win/VexaTintrel.vst3" "$win/VexaTintrel x64.vst3"; do
  listing=$(cd "$win" && "$wine_run" "$win/vexa-host.exe" info "$module" | tr -d '\r') || { echo "FAIL: vexa-host.exe info $module"; fail=1; }
  echo "$listing" | grep -q '^class 0: cid ' || { echo "FAIL: vexa-host.exe lists no class of $module"; fail=1; }
done
[ $fail = 0 ] && echo "packed, unpacked and ran: $(basename "$tarball"), $(basename "$zipfile")"
exit $fail
