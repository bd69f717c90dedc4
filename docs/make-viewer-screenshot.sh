#!/usr/bin/env bash
# Takes the README's picture of the log viewer: the built program under its
# own X server and window manager, as the viewer journey drives it, with the
# window's title bar (ImageMagick "import -frame"). The log comes from two
# backups in a temporary folder, so no real path shows.
#   docs/make-viewer-screenshot.sh [build-dir]     writes docs/log-viewer.png
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
test_program="$build/tests/test_e2e"
if [ ! -x "$test_program" ]; then
  echo "make-viewer-screenshot: $test_program is missing; build the tests first" >&2
  exit 2
fi
mkdir -p "$here/docs"
out="$here/docs/log-viewer.png"
rm -f "$out"
CORVASTA_SCREENSHOT="$out" "$test_program" \
  --gtest_filter=ViewerJourney.ShowLogSearchesJumpsAndPrints
if [ ! -s "$out" ]; then
  echo "make-viewer-screenshot: no picture was taken" >&2
  exit 1
fi
echo "make-viewer-screenshot: $out"
