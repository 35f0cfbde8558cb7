#!/usr/bin/env bash
# Cross-builds the third-party libraries of the Windows build once, into PREFIX:
# libpng and FreeType from Debian's own source packages (the versions the Linux build
# links, so both builds decode and draw the same pixels) and GoogleTest from the
# libgtest-dev source in /usr/src/googletest. zlib is Debian's libz-mingw-w64-dev;
# Boost's headers are linked in from the machine's libboost-dev.
# The sources come through apt-get source with a private source list and state under
# WORK, so the machine's apt configuration stays as it is.
#   cmake/windows-third-party.sh WORK PREFIX
set -euo pipefail
work=$1
prefix=$2
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# Pinned source versions (Debian 12 "bookworm").
LIBPNG=libpng1.6=1.6.39-2+deb12u5
FREETYPE=freetype=2.12.1+dfsg-5+deb12u4
STAMP="$LIBPNG $FREETYPE gtest=$(dpkg-query -W -f='${Version}' libgtest-dev)"
STAMP="$STAMP script=$(sha1sum <"$0" | cut -c1-12)"

if [ -f "$prefix/.built" ] && [ "$(cat "$prefix/.built")" = "$STAMP" ]; then
  exit 0
fi
echo "windows-third-party: building $STAMP" >&2
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache" "$work/src"

# The same archive the machine installs from, as deb-src.
uris=$(grep -h '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}' | grep -v security | head -1)
uris=${uris:-http://deb.debian.org/debian}
cat >"$work/apt/sources.list" <<LIST
deb-src $uris bookworm main
deb-src $uris bookworm-updates main
LIST
apt_opts=(-o "Dir::Etc::SourceList=$work/apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache" -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" -qq update
(cd "$work/src" && apt-get "${apt_opts[@]}" -qq source --download-only "$LIBPNG" "$FREETYPE")
(cd "$work/src" && dpkg-source -x libpng1.6_*.dsc libpng >/dev/null 2>&1 && dpkg-source -x freetype_*.dsc freetype >/dev/null 2>&1)

jobs=${VEXA_JOBS:-$(nproc 2>/dev/null || echo 2)}
cross() { # cross SOURCE BUILD [cmake args...]
  local src=$1 dir=$2
  shift 2
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVEXA_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs" >/dev/null
  cmake --install "$dir" >/dev/null
}
cross "$work/src/libpng" "$work/build/libpng" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
cross "$work/src/freetype" "$work/build/freetype" -DBUILD_SHARED_LIBS=OFF -DFT_REQUIRE_ZLIB=ON -DFT_DISABLE_BZIP2=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
cross /usr/src/googletest "$work/build/googletest" -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF
# Boost is used for headers only (lexical_cast), which are the same for every target.
ln -sfn /usr/include/boost "$prefix/include/boost"
echo "$STAMP" >"$prefix/.built"
