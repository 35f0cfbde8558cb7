#!/usr/bin/env bash
# Cross-builds the third-party libraries of the Windows build once, into PREFIX:
# libpng and FreeType from Debian's own source packages (the versions the Linux build
# links, so both builds decode and draw the same pixels) and GoogleTest from the
# libgtest-dev source in /usr/src/googletest. zlib is Debian's libz-mingw-w64-dev;
# Boost's headers are linked in from the machine's libboost-dev.
# The sources come through apt-get source from the archives the machine's apt already
# uses, with a private source list and state under WORK, so the machine's apt
# configuration stays as it is.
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

# The archives the machine's apt already uses (its sources.list and sources.list.d, both
# the one-line and the deb822 form), as deb-src lines for the same suites and components.
# The project names no archive of its own: without any, stop and say what is needed.
apt_dir=$(apt-config dump Dir::Etc 2>/dev/null | awk -F'"' '$1 ~ /^Dir::Etc /{print $2}')
apt_dir=${apt_dir:-etc/apt}
apt_dir=/${apt_dir#/}
apt_dir=${apt_dir%/}
{
  for f in "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -E 's/#.*//' "$f" | awk '$1 == "deb" || $1 == "deb-src" { $1 = "deb-src"; print }'
  done
  for f in "$apt_dir"/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    # One stanza per blank-line-separated block: URIs x Suites, with its Components.
    awk 'function flush() { if (types ~ /deb/ && enabled != "no") for (u in us) for (s in ss) print "deb-src", opts us[u], ss[s], comps
                            delete us; delete ss; types = ""; comps = ""; enabled = ""; opts = "" }
         /^[ \t]*#/ { next }
         /^[ \t]*$/ { flush(); next }
         { key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "") }
         key == "types" { types = $0 } key == "enabled" { enabled = tolower($0) }
         key == "uris" { n = split($0, a, " "); for (i = 1; i <= n; i++) us[i] = a[i] }
         key == "suites" { n = split($0, a, " "); for (i = 1; i <= n; i++) ss[i] = a[i] }
         key == "components" { comps = $0 }
         key == "signed-by" && $0 ~ /^\// { opts = "[signed-by=" $0 "] " }
         END { flush() }' "$f"
  done
} | sort -u >"$work/apt/sources.list"
if [ ! -s "$work/apt/sources.list" ]; then
  echo "windows-third-party: the machine's apt has no package sources (looked in $apt_dir/sources.list and" >&2
  echo "  $apt_dir/sources.list.d/); add the Debian archive this machine installs from, then run again." >&2
  exit 1
fi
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
