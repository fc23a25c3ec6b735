#!/bin/sh
# The manual page formats without a warning.
#   manpage.sh PAGE
set -eu
warnings=$(groff -ww -z -man "$1" 2>&1)
if [ -n "$warnings" ]; then
  printf '%s\n' "$warnings" >&2
  exit 1
fi
