#!/usr/bin/env bash
# Takes the README's picture of the main window: the built program under its
# own X server and window manager, as the main window journey drives it, with the
# window's title bar (ImageMagick "import -frame"). The task and its backup
# lie in a temporary folder, so no real path shows.
#   docs/make-main-window-screenshot.sh [build-dir]     writes docs/main-window.png
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
test_program="$build/tests/test_e2e"
if [ ! -x "$test_program" ]; then
  echo "make-main-window-screenshot: $test_program is missing; build the tests first" >&2
  exit 2
fi
mkdir -p "$here/docs"
out="$here/docs/main-window.png"
rm -f "$out"
CORVASTA_SCREENSHOT="$out" "$test_program" \
  --gtest_filter=MainWindowJourney.OpenStartRestartAndAHandedOverTask
if [ ! -s "$out" ]; then
  echo "make-main-window-screenshot: no picture was taken" >&2
  exit 1
fi
echo "make-main-window-screenshot: $out"
