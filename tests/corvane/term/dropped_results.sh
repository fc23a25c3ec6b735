#!/bin/sh
# Compiles dropped_results.cpp and checks that every line marked "drop" gives
# the unused-result warning, and no other line does.
# Usage: dropped_results.sh COMPILER SOURCE_DIR
set -u
cxx=$1
src=$2
file=$src/tests/corvane/term/dropped_results.cpp
want=$(grep -n '// drop$' "$file" | cut -d: -f1 | tr '\n' ' ')
got=$("$cxx" -std=c++23 -fsyntax-only -Wunused-result -I"$src/src" "$file" 2>&1 |
  sed -n 's/^[^:]*dropped_results\.cpp:\([0-9]*\):[0-9]*: warning: ignoring return.*/\1/p' | sort -n | uniq | tr '\n' ' ')
if [ "$got" != "$want" ]; then
  echo "lines that should warn: $want"
  echo "lines that warned:      $got"
  exit 1
fi
echo "every dropped result is diagnosed: lines $got"
