#!/usr/bin/env bash
# The whole client as a user meets it, under a private Xvfb: the time from starting the
# process to its first painted window, resident memory with the home video playing,
# processor use while idle on the home screen, while another window covers it, and on the
# settings page.
# usage: bench/window_bench.sh [EXECUTABLE]   (default: build-bench/bin/zykvorn, a Release build)
# Needs xvfb, xdotool and xmessage (x11-utils). Prints medians; every run uses a fresh data folder.
set -euo pipefail
exe=${1:-build-bench/bin/zykvorn}
runs=${RUNS:-7}
display=:$((500 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
export DISPLAY=$display
sleep 1

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# Start to first frame: the window is found mapped and its first frame drawn (Qt paints
# on the expose that follows the map, before the event loop goes idle).
starts=()
for _ in $(seq "$runs"); do
  data=$(mktemp -d)
  begin=$(date +%s%N)
  APPDATA=$data "$exe" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name '^Zykvorn$' >/dev/null 2>&1; do sleep 0.005; done
  end=$(date +%s%N)
  starts+=($(((end - begin) / 1000000)))
  kill $pid; wait $pid 2>/dev/null || true
  rm -rf "$data"
done
echo "start to first window: $(printf '%s\n' "${starts[@]}" | median) ms median of $runs (${starts[*]})"

data=$(mktemp -d)
APPDATA=$data "$exe" >/dev/null 2>&1 &
pid=$!
sleep 10
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
echo "resident memory after 10 s on the home screen: $((rss / 1024)) MB"
before=$(cpu_ticks $pid); sleep 10; after=$(cpu_ticks $pid)
echo "processor on the home screen, idle with the video: $(awk -v t=$((after - before)) -v hz=$ticks 'BEGIN {printf "%.1f", t * 100 / hz / 10}') % of one core"

# Another window over the whole screen: nobody sees the client, which should spend next to
# nothing. The first seconds let the pause settle; then 20 s are measured.
xmessage -geometry 1280x800+0+0 -center "covering" >/dev/null 2>&1 &
cover=$!
sleep 3
before=$(cpu_ticks $pid); sleep 20; after=$(cpu_ticks $pid)
echo "processor on the home screen, covered by another window: $(awk -v t=$((after - before)) -v hz=$ticks 'BEGIN {printf "%.2f", t * 100 / hz / 20}') % of one core"
kill $cover; wait $cover 2>/dev/null || true
sleep 3
before=$(cpu_ticks $pid); sleep 10; after=$(cpu_ticks $pid)
echo "processor on the home screen, uncovered again: $(awk -v t=$((after - before)) -v hz=$ticks 'BEGIN {printf "%.1f", t * 100 / hz / 10}') % of one core"

window=$(xdotool search --onlyvisible --name '^Zykvorn$' | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$window")"
# The navigation button sits at the right end of the left title capsule.
xdotool mousemove $((X + 150)) $((Y + 36)) click 1
sleep 2
xdotool mousemove $((X + 380)) $((Y + 300))
sleep 1
before=$(cpu_ticks $pid); sleep 10; after=$(cpu_ticks $pid)
echo "processor on the settings page, idle: $(awk -v t=$((after - before)) -v hz=$ticks 'BEGIN {printf "%.1f", t * 100 / hz / 10}') % of one core"
kill $pid; wait $pid 2>/dev/null || true
rm -rf "$data"
