#!/usr/bin/env bash
# Packs the release archives from a Linux build and a Windows build of the same commit:
#   OUT/VexaTintrel-VERSION-linux-x86_64.tar.gz   every plug-in bundle and file the Linux
#       build made (*.vst3, *.clap, *.lv2: see plugins below), bin/ vexa-host vexa-render vexa-demo,
#       share/man/man1/ their man pages, README.md, LICENSES/ of what is embedded
#   OUT/VexaTintrel-VERSION-windows-x64.zip       the Windows build's plug-ins (the VST3
#       bundle, the single-file module, a .clap when there is one), vexa-host.exe, LICENSES/
# Both are the same bytes from the same commit: names sorted, every time stamp the
# commit's, no owner or extra attributes.
#   cmake/package.sh LINUX_BUILD WINDOWS_BUILD OUT
set -euo pipefail
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)

version=$(sed -n 's/^project(VexaTintrel VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

fail() {
  echo "package: $*" >&2
  exit 1
}

# plugins BUILD DEST: every plug-in the build made (a VST3 bundle or single file, a
# CLAP file, an LV2 bundle) at its top or one folder down (build/lv2/NAME.lv2), the
# tests' own plug-ins left out; each goes to the top of DEST as it lies.
plugins() {
  local found=0 p
  while IFS= read -r p; do
    cp -a "$p" "$2/"
    found=1
  done < <(find "$1" -mindepth 1 -maxdepth 2 \( -path "$1/tests" -o -path "$1/CMakeFiles" -o -path "$1/third_party" \
    -o -path "$1/wineprefix" \) -prune -o \( -name '*.vst3' -o -name '*.clap' -o -name '*.lv2' \) -print -prune | sort)
  [ "$found" = 1 ] || fail "$1 holds no plug-in (build it first)"
}

# Every VST3 bundle must carry what hosts scan (made by vexa-host moduleinfo at build time).
check_bundles() {
  local b
  for b in "$1"/*.vst3; do
    [ -d "$b" ] || continue
    [ -f "$b/Contents/Resources/moduleinfo.json" ] || fail "$b has no Contents/Resources/moduleinfo.json"
    ls "$b"/Contents/Resources/Snapshots/*_snapshot.png >/dev/null 2>&1 || fail "$b has no snapshots"
  done
}

# normalize DIR: the same modes and time stamps whoever built it.
normalize() {
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -perm -u+x -exec chmod 755 {} +
  find "$1" -type f ! -perm -u+x -exec chmod 644 {} +
  find "$1" -exec touch -h -d "@$epoch" {} +
}

# Linux
name=VexaTintrel-$version-linux-x86_64
dir=$stage/$name
mkdir -p "$dir/bin" "$dir/share/man/man1" "$dir/LICENSES"
plugins "$linux" "$dir"
check_bundles "$dir"
for tool in vexa-host vexa-render vexa-demo; do
  [ -x "$linux/cli/$tool" ] || fail "$linux/cli/$tool is not built"
  cp "$linux/cli/$tool" "$dir/bin/"
  [ -f "$linux/man/$tool.1" ] || fail "$linux/man/$tool.1 is not built (help2man)"
  cp "$linux/man/$tool.1" "$dir/share/man/man1/"
done
cp "$root/README.md" "$dir/"
cp "$root/resources/fonts/LICENSE-DejaVu.txt" "$dir/LICENSES/DejaVu-fonts.txt"
normalize "$dir"
tar -C "$stage" --sort=name --mtime="@$epoch" --owner=0 --group=0 --numeric-owner --format=gnu \
  -cf - "$name" | gzip -9n >"$out/$name.tar.gz"

# Windows
name=VexaTintrel-$version-windows-x64
dir=$stage/$name
mkdir -p "$dir/LICENSES"
plugins "$windows" "$dir"
check_bundles "$dir"
[ -f "$windows/cli/vexa-host.exe" ] || fail "$windows/cli/vexa-host.exe is not built"
cp "$windows/cli/vexa-host.exe" "$dir/"
third=$windows/third_party/src
cp "$root/resources/fonts/LICENSE-DejaVu.txt" "$dir/LICENSES/DejaVu-fonts.txt"
cp "$third/libpng/LICENSE" "$dir/LICENSES/libpng.txt"
cp "$third/freetype/LICENSE.TXT" "$dir/LICENSES/FreeType.txt"
cp "$third/freetype/docs/FTL.TXT" "$dir/LICENSES/FreeType-FTL.txt"
cp /usr/share/doc/libz-mingw-w64/copyright "$dir/LICENSES/zlib.txt"
cp /usr/share/doc/gcc-mingw-w64-base/copyright "$dir/LICENSES/gcc-runtime-libstdc++-libgcc.txt"
cp /usr/share/doc/mingw-w64-common/copyright "$dir/LICENSES/mingw-w64-winpthreads.txt"
normalize "$dir"
rm -f "$out/$name.zip"
(cd "$stage" && find "$name" -print | LC_ALL=C sort | TZ=UTC zip -q -X -D -9 "$out/$name.zip" -@)

echo "package: $out/VexaTintrel-$version-linux-x86_64.tar.gz"
echo "package: $out/$name.zip"
