#!/usr/bin/env bash
# Takes one of the README's pictures of a window: the built program under its
# own X server (a 1366x768 screen) and window manager, as that window's
# journey drives it, with the window's title bar (ImageMagick "import
# -frame"). The journey works in the folder /home/anna, made for it on a
# file system of its own (a private mount namespace; unshare), so the
# windows show the paths a user has and no test's temporary one.
#   docs/make-screenshot.sh NAME [build-dir]     writes docs/NAME.png
# NAME is one of the pictures below.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
declare -A journeys=(
  [log-viewer]=ViewerJourney.ShowLogSearchesJumpsAndGreysPrintWithoutAPrinter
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
folder=/home/anna
# In its own mount namespace: the machine's /home stays reachable under a
# temporary folder (the checkout and the build may be there), an empty
# file system takes its place and holds the journey's folder.
inner='set -e
keep="$(mktemp -d)"
mount --bind /home "$keep"
mount -t tmpfs -o mode=0755 corvasta-screenshot /home
mkdir -m 0755 "$1"
folder="$1"; program="$2"; picture="$3"; shift 3
case "$program" in /home/*) program="$keep${program#/home}" ;; esac
case "$picture" in /home/*) picture="$keep${picture#/home}" ;; esac
status=0
CORVASTA_SCREENSHOT="$picture" CORVASTA_SCREENSHOT_FOLDER="$folder" "$program" "$@" || status=$?
umount "$keep" && rmdir "$keep"
exit "$status"'
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
CORVASTA_SCREEN=1366x768 unshare --mount --propagation private "${as_root[@]}" \
  sh -c "$inner" sh "$folder" "$(realpath "$test_program")" "$(realpath -m "$out")" \
  --gtest_filter="${journeys[$name]}"
if [ ! -s "$out" ]; then
  echo "make-screenshot: no picture was taken" >&2
  exit 1
fi
echo "make-screenshot: $out"
