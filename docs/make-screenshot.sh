#!/usr/bin/env bash
# Takes one of the README's pictures of a window: the built program under its
# own X server (a 1366x768 screen) and window manager, as that window's
# journey drives it, with the window's title bar (ImageMagick "import
# -frame"). The journeys work in temporary folders, so no real path shows.
#   docs/make-screenshot.sh NAME [build-dir]     writes docs/NAME.png
# NAME is one of the pictures below.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
declare -A journeys=(
  [log-viewer]=ViewerJourney.ShowLogSearchesJumpsAndPrints
  [main-window]=MainWindowJourney.OpenStartRestartAndAHandedOverTask
  [scheduler-page]=MainWindowJourney.ATaskScheduledFromTheSchedulerPageByKeyboard
  [task-editor]=TaskEditorJourney.EditSaveAsStartAndViewTheLog
  [backup-wizard]=BackupWizardJourney.FromStartToDoneThenTheBatchRunAndTheEditor
  [restore-window]=RestoreWindowJourney.AFolderUntickedInTheListStaysBehindAndTheTaskRunsTheSameWithoutWindows
  [confirm-list]=RestoreWindowJourney.AFolderUntickedInTheListStaysBehindAndTheTaskRunsTheSameWithoutWindows
)
name="${1:-}"
if [ -z "$name" ] || [ -z "${journeys[$name]:-}" ]; then
  echo "usage: make-screenshot.sh NAME [build-dir]; NAME: ${!journeys[*]}" >&2
  exit 2
fi
build="${2:-$here/build}"
test_program="$build/tests/test_e2e"
if [ ! -x "$test_program" ]; then
  echo "make-screenshot: $test_program is missing; build the tests first" >&2
  exit 2
fi
out="$here/docs/$name.png"
rm -f "$out"
CORVASTA_SCREEN=1366x768 CORVASTA_SCREENSHOT="$out" "$test_program" --gtest_filter="${journeys[$name]}"
if [ ! -s "$out" ]; then
  echo "make-screenshot: no picture was taken" >&2
  exit 1
fi
echo "make-screenshot: $out"
