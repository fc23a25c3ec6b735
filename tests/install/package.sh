#!/bin/sh
# Builds the Debian package into its own folder and checks it: the files are
# exactly those that installing under /usr gives, the control file names the
# libraries the program needs and runs the alternatives scripts, and lintian
# (when installed) reports no error.
#   package.sh BUILD_DIR WORK_DIR
set -eu
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(ls "$work"/pembit_*.deb)

DESTDIR=$work/root cmake --install "$build" --prefix /usr --strip >/dev/null
want=$(cd "$work/root" && find . \( -type f -o -type l \) | sort)
got=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort)
if [ "$got" != "$want" ]; then
  printf 'package files differ from the install\n--- package\n%s\n--- install\n%s\n' "$got" "$want" >&2
  exit 1
fi

fail() { echo "$*" >&2; dpkg-deb -I "$deb" >&2; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libre2- libutf8proc libssl; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
[ "$(dpkg-deb -f "$deb" Section)" = editors ] || fail "section is not editors"
[ "$(dpkg-deb -f "$deb" Priority)" = optional ] || fail "priority is not optional"
[ -n "$(dpkg-deb -f "$deb" Description)" ] || fail "no description"
dpkg-deb -e "$deb" "$work/control"
grep -q 'update-alternatives --install /usr/bin/vi vi /usr/bin/pembit' "$work/control/postinst" || fail "postinst offers no vi"
grep -q 'update-alternatives --remove vi /usr/bin/pembit' "$work/control/prerm" || fail "prerm keeps the vi alternative"

if command -v lintian >/dev/null; then
  # lintian says so when it runs as root; that is no finding.
  lintian "$deb" 2>/dev/null | tee "$work/lintian.log" >&2
  if grep -q '^E:' "$work/lintian.log"; then exit 1; fi
fi
