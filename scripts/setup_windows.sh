#!/usr/bin/env bash
# Installs what the Windows cross build needs (run as root): mingw-w64 and
# wine from Debian, then RE2, utf8proc and GoogleTest built from Debian's own
# sources as static Windows libraries. Everything built goes into the build
# folder given (default build-win): BUILD/deps/prefix holds the libraries, so
# nothing is cached anywhere else and a fresh clone starts from nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath -m "${1:-build-win}")
jobs=${JOBS:-2}

packages=(
  g++-mingw-w64-x86-64-posix   # the cross compiler (GCC 12, POSIX threads for std::thread)
  wine64 wine                  # runs the Windows tests and the program
  dpkg-dev                     # apt-get source unpacks with dpkg-source
  python3 python3-six perl     # RE2's generators of its Unicode tables
  unicode-data                 # source of those tables
  googletest                   # /usr/src/googletest, built here for Windows
  cmake ninja-build tmux       # the build, and the terminal of the end-to-end check
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Debian serves the sources of the two libraries that have no mingw package.
srclist=/etc/apt/sources.list.d/pembit-deb-src.sources
need_src=0
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  need_src=1
fi
if ((${#missing[@]})) || ((need_src)); then
  if [ "$(id -u)" != 0 ]; then
    echo "setup_windows: missing packages or source entries: ${missing[*]} (run as root)" >&2
    exit 1
  fi
  if ((need_src)); then
    # The same archive as the binary entry, for source packages.
    sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources |
      sed 's/^Types: deb$/Types: deb-src/' >"$srclist"
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  if ((${#missing[@]})); then
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
fi

deps=$build/deps
prefix=$deps/prefix
stamp=$prefix/.built
[ -f "$stamp" ] && exit 0

toolchain=$root/cmake/mingw-w64.cmake
rm -rf "$deps"
mkdir -p "$deps/src" "$prefix"
cd "$deps/src"
apt-get source -qq re2 utf8proc 2>&1 | grep -v -e '^dpkg-source: info' -e 'sandbox' || true

cross() {  # source dir, build dir, extra CMake arguments
  local src=$1 out=$2; shift 2
  cmake -S "$src" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >/dev/null
  ninja -C "$out" -j"$jobs" install >/dev/null
}

# RE2: Debian's source leaves out three generated tables.
re2=$(ls -d "$deps"/src/re2-*/ | head -n 1)
(cd "$re2" &&
  perl re2/make_perl_groups.pl >re2/perl_groups.cc &&
  python3 re2/make_unicode_casefold.py >re2/unicode_casefold.cc &&
  python3 re2/make_unicode_groups.py >re2/unicode_groups.cc)
cross "$re2" "$deps/build/re2" -DRE2_BUILD_TESTING=OFF
mkdir -p "$prefix/lib/pkgconfig"
re2version=$(basename "$re2" | sed 's/^re2-//')
cat >"$prefix/lib/pkgconfig/re2.pc" <<EOF
prefix=$prefix
Name: re2
Description: RE2 regular expressions, static for Windows
Version: $re2version
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lre2
EOF
# No -lpthread there: CMake would resolve it to the DLL's import library; the
# program gets the static thread library through its own Threads dependency.

# utf8proc: a static library must be declared so, or its header asks for a DLL.
utf=$(ls -d "$deps"/src/utf8proc-*/ | head -n 1)
cross "$utf" "$deps/build/utf8proc" -DUTF8PROC_ENABLE_TESTING=OFF
utfversion=$(basename "$utf" | sed 's/^utf8proc-//')
cat >"$prefix/lib/pkgconfig/libutf8proc.pc" <<EOF
prefix=$prefix
Name: libutf8proc
Description: utf8proc, static for Windows
Version: $utfversion
Cflags: -I\${prefix}/include -DUTF8PROC_STATIC
Libs: -L\${prefix}/lib -lutf8proc
EOF

cross /usr/src/googletest "$deps/build/googletest" -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON \
  -Dgtest_disable_pthreads=OFF

touch "$stamp"
echo "setup_windows: libraries in $prefix"
