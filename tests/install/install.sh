#!/bin/sh
# Installs the build into a fresh DESTDIR under the default prefix and checks
# that exactly the expected files are there.
#   install.sh BUILD_DIR DESTDIR
set -eu
build=$1
dest=$2
rm -rf "$dest"
DESTDIR=$dest cmake --install "$build" --strip >/dev/null
got=$(cd "$dest" && find . \( -type f -o -type l \) | sort)
want=$(printf '%s\n' \
  ./usr/local/bin/pembit \
  ./usr/local/bin/pembit-view \
  ./usr/local/share/doc/pembit/README.md \
  ./usr/local/share/doc/pembit/changelog.gz \
  ./usr/local/share/doc/pembit/copyright \
  ./usr/local/share/man/man1/pembit-view.1.gz \
  ./usr/local/share/man/man1/pembit.1.gz | sort)
if [ "$got" != "$want" ]; then
  printf 'installed files differ\n--- got\n%s\n--- want\n%s\n' "$got" "$want" >&2
  exit 1
fi
[ "$(readlink "$dest/usr/local/bin/pembit-view")" = pembit ] || { echo "pembit-view is not a link to pembit" >&2; exit 1; }
[ -x "$dest/usr/local/bin/pembit" ] || { echo "pembit is not executable" >&2; exit 1; }
