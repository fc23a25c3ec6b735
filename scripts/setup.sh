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
  libncurses-dev                  # the system tparm, an oracle for the parameter-string tests
  clang libclang-rt-14-dev        # libFuzzer targets
  unicode-data python3            # source and generator of the character-width table
  dpkg-dev groff-base lintian     # the Debian package: library dependencies, manual-page and package checks
)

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
