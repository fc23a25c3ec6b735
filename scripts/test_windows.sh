#!/usr/bin/env bash
# The cross-platform check: builds vi.exe and the portable tests for Windows
# with mingw-w64, runs the tests under wine, then edits files with vi.exe
# under wine in tmux. Wine's console does not draw the VT output, so the
# end-to-end runs are judged by the files written and the exit statuses.
# Everything lives in the build folder (default build-win): the libraries,
# the wine prefix, the tmux socket and the files edited.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${1:-build-win}
jobs=${JOBS:-2}
werror=OFF
[ -n "${CI:-}" ] && werror=ON

step() { printf '\n== %s ==\n' "$*"; }

step "Windows toolchain and libraries"
bash scripts/setup_windows.sh "$build"
build=$(realpath "$build")

export WINEPREFIX=$build/wine WINEDEBUG=-all WINEARCH=win64
wine=/usr/lib/wine/wine64
tmux=(tmux -S "$build/e2e/tmux.sock")
cleanup() {
  "${tmux[@]}" kill-server 2>/dev/null || true
  wineserver -k 2>/dev/null || true  # this prefix's server only
}
trap cleanup EXIT
# Wine's background services must not inherit a pipe of ninja or ctest (the
# run would wait for them forever): start them first, on /dev/null.
mkdir -p "$WINEPREFIX" "$build/e2e"
wineserver -p </dev/null >/dev/null 2>&1
"$wine" wineboot </dev/null >/dev/null 2>&1

step "cross build"
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DPEMBIT_WIN_DEPS="$build/deps/prefix" -DPEMBIT_WINEPREFIX="$WINEPREFIX" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEMBIT_BENCH=OFF -DPEMBIT_WERROR=$werror >/dev/null
ninja -C "$build" -j"$jobs"

step "portable tests under wine"
(cd "$build" && ctest -j"$jobs" --output-on-failure --timeout 600)

step "vi.exe under wine in tmux"
failures=0
check() {  # what, expected, actual
  if [ "$2" == "$3" ]; then
    echo "ok: $1"
  else
    echo "FAILED: $1: expected $(printf %q "$2"), got $(printf %q "$3")"
    failures=$((failures + 1))
  fi
}

work=$build/e2e/work
rm -rf "$work" "$WINEPREFIX"/drive_c/users/*/AppData/Local/pembit  # copies of an earlier run
mkdir -p "$work"
cd "$work"

# Starts vi.exe with the arguments in a fresh tmux session; its exit status
# goes to the file "status".
start() {
  rm -f status
  "${tmux[@]}" kill-server 2>/dev/null || true
  "${tmux[@]}" new-session -d -x 80 -y 24 \
    "cd $(printf %q "$work") && $wine $(printf %q "$build/vi.exe") $*; echo \$? >status"
  sleep "${E2E_START_SECONDS:-3}"  # until wine's input reader runs, the terminal echoes
}
# Types literal text; Escape is followed by a pause, or it would make Alt of the next key.
type_text() { "${tmux[@]}" send-keys -l "$1"; sleep 0.3; }
key() { "${tmux[@]}" send-keys "$1"; sleep 0.5; }
finish() {
  for _ in $(seq 1 100); do
    [ -s status ] && break
    sleep 0.2
  done
  cat status 2>/dev/null || echo "still running"
}

# Informational options need no console.
check "--help exits with 0" 0 "$("$wine" "$build/vi.exe" --help >help.txt 2>&1; echo $?)"
check "--help prints the usage" "usage: vi [-R] [-u file] [+command] [file ...]" "$(head -n 1 help.txt | tr -d '\r')"
check "an unknown option exits with 2" 2 "$("$wine" "$build/vi.exe" -x >/dev/null 2>&1; echo $?)"

# A new file: «ihello», Escape, «:wq», Enter.
start a.txt
type_text ihello
key Escape
type_text :wq
key Enter
check "new file: exit status" 0 "$(finish)"
check "new file: bytes" "$(printf 'hello\n' | od -An -c)" "$(od -An -c a.txt 2>/dev/null)"

# An existing file with CR LF lines, changed and written to a new name with «:w».
printf 'one\r\ntwo\r\n' >b.txt
start b.txt
type_text 'A!'
key Escape
type_text ':w c.txt'
key Enter
type_text ':q!'
key Enter
check "write to a new name: exit status" 0 "$(finish)"
check "write to a new name: bytes" "$(printf 'one!\r\ntwo\r\n' | od -An -c)" "$(od -An -c c.txt 2>/dev/null)"
check "write to a new name: the original is untouched" "$(printf 'one\r\ntwo\r\n' | od -An -c)" \
  "$(od -An -c b.txt)"
check "no temporary file is left" "" "$(ls -A | grep pembit || true)"
check "no recovery copy is left" "No files to recover." \
  "$("$wine" "$build/vi.exe" -r 2>&1 | tr -d '\r')"

# The start-up commands of EXINIT (tmux's new server takes the variable):
# «>>» shifts by the shiftwidth set there, with blanks.
printf 'x\n' >d.txt
EXINIT='set sw=4|set et' start d.txt
type_text '>>'
type_text ':wq'
key Enter
check "EXINIT: exit status" 0 "$(finish)"
check "EXINIT: its options" "$(printf '    x\n' | od -An -c)" "$(od -An -c d.txt 2>/dev/null)"

if ((failures)); then
  echo "vi.exe under wine: $failures checks failed"
  exit 1
fi
echo "vi.exe under wine: every check passed"
