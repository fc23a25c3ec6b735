#!/usr/bin/env bash
# Installs what the build and the tests need on a fresh Debian machine (run as root).
# Only packages that are missing are installed, so a second run is quick.
set -euo pipefail

packages=(
  cmake ninja-build pkg-config g++ make git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libre2-dev libutf8proc-dev      # patterns; Unicode properties and case mapping
  libssl-dev                      # SHA-256 (libcrypto) names the recovery copies
  libvterm-dev                    # reads the screen in end-to-end tests
  libtree-sitter-dev              # colour: the parser's runtime (grammars: scripts/grammars.lock)
  libncurses-dev                  # the system tparm, an oracle for the parameter-string tests
  clang libclang-rt-14-dev        # libFuzzer targets
  unicode-data python3            # source and generator of the character-width table
  dpkg-dev groff-base lintian     # the Debian package: library dependencies, manual-page and package checks
)
# npm fetches the grammars; a Node.js installed otherwise brings its own.
command -v npm >/dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  if [ "$(id -u)" != 0 ]; then
    echo "setup: missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The grammars colour is drawn with, fetched at their pinned versions and
# compiled once (build-grammars/). Without them the editor builds all the
# same, in its default colours, so a failed fetch only says so.
if ! bash "$(dirname "$0")/grammars.sh" native; then
  echo "setup: the grammars could not be fetched or built: the editor builds without colour" >&2
fi
