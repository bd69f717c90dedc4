#!/usr/bin/env bash
# Takes docs/progress-window.png: the progress window of a real backup run
# (`corvasta /force daily.buj`) on a virtual X display, grabbed while the
# copy is under way. Needs a built program (scripts/test) and docs/deps.
# The run works in the folder /home/anna, made for it on a file system of
# its own (a private mount namespace; unshare), so the window shows the
# paths a user has and no temporary folder.
#
#   docs/make-progress-screenshot.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=docs/progress-window.png
[ -x "$build/corvasta" ] || { echo "no program in $build (run scripts/test first)" >&2; exit 1; }

if [ -z "${CORVASTA_DEMO_FOLDER:-}" ]; then
  # Again in its own mount namespace: the machine's /home stays reachable
  # under a temporary folder (the checkout and the build may be there), an
  # empty file system takes its place and holds the run's folder.
  inner='set -e
keep="$(mktemp -d)"
mount --bind /home "$keep"
mount -t tmpfs -o mode=0755 corvasta-screenshot /home
script="$1"; build="$2"
case "$script" in /home/*) script="$keep${script#/home}" ;; esac
case "$build" in /home/*) build="$keep${build#/home}" ;; esac
status=0
CORVASTA_DEMO_FOLDER=/home/anna bash "$script" "$build" || status=$?
umount "$keep" && rmdir "$keep"
exit "$status"'
  as_root=()
  [ "$(id -u)" -eq 0 ] || as_root=(--map-root-user)
  exec unshare --mount --propagation private "${as_root[@]}" \
    sh -c "$inner" sh "$(realpath "$0")" "$(realpath "$build")"
fi

work=$CORVASTA_DEMO_FOLDER
mkdir -m 0755 -p "$work/.config" "$work/Documents/Reports/2024" "$work/Documents/Photos" "$work/Backup"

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

export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share" \
       XDG_CACHE_HOME="$work/.cache" LANGUAGE=en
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
