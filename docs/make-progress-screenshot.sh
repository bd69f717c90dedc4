#!/usr/bin/env bash
# Takes docs/progress-window.png: the progress window of a real backup run
# (`corvasta /force daily.buj`) on a virtual X display, grabbed while the
# copy is under way. Needs a built program (scripts/test) and docs/deps.
#
#   docs/make-progress-screenshot.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs/progress-window.png
[ -x "$build/corvasta" ] || { echo "no program in $build (run scripts/test first)" >&2; exit 1; }

work=$(mktemp -d -t corvasta-demo.XXXXXX)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/Documents/Reports/2024" "$work/Documents/Photos" "$work/Backup"

# Twelve files of 3 MiB, copied at 3 MiB/s: the run lasts about 12 seconds.
for i in $(seq -w 1 6); do
  head -c $((3 << 20)) /dev/urandom > "$work/Documents/Reports/2024/quarterly-report-$i.pdf"
  head -c $((3 << 20)) /dev/urandom > "$work/Documents/Photos/holiday-$i.jpg"
done

# The task file: UTF-16LE with a byte-order mark, as the program writes it.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
text = "\r\n".join([
    "[Global]",
    f"Destination={work}/Backup",
    "DestMode=1",
    "DirCount=1",
    "Speed=3072",
    "BufferSize=262144",
    "LogFile=3",
    f"LogName={work}/daily.log",
    "[Dir000]",
    f"Source={work}/Documents",
    "Enabled=1",
    "FileCount=12",
    "",
])
with open(f"{work}/daily.buj", "wb") as f:
    f.write(b"\xff\xfe" + text.encode("utf-16-le"))
PY

export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
       XDG_CACHE_HOME="$work/home/.cache" LANGUAGE=en
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

xvfb-run -a -s "-screen 0 1366x768x24" bash -c '
  set -euo pipefail
  "$1" /force "$2/daily.buj" &
  pid=$!
  # Wait until the window is up and the copy has gone on for a while.
  for _ in $(seq 1 50); do
    if xwininfo -root -tree | grep -q "=> "; then break; fi
    sleep 0.1
  done
  sleep 4
  id=$(xwininfo -root -tree | grep "=> " | head -n1 | awk "{print \$1}")
  import -window "$id" "$3"
  wait "$pid"
' _ "$build/corvasta" "$work" "$out"
echo "written: $out"
