#!/usr/bin/env bash
# The whole client as a user meets it, under a private Xvfb: the time from starting the
# process to its first painted window, resident memory with the home video playing,
# processor use while idle on the home screen (seen, covered by another window, minimised)
# and on the settings page, and resident memory after many trips to the settings page and
# back.
# usage: bench/window_bench.sh [EXECUTABLE...]   (default: build-bench/bin/zykvorn, a Release build)
# With several executables (an older build beside a newer one, say) every measurement takes
# turns between them, so that whatever else the machine does falls on all of them alike.
# Processor use is the process's own time (user and system, from /proc) over the window of
# measurement, in % of one core. Environment: RUNS starts (default 7), IDLE_RUNS clients
# measured idle (default 5; each 20 s seen, 20 s covered, 20 s minimised, 10 s on the settings
# page), ROUND_TRIPS trips to the settings page and back (default 40; 0 leaves them out).
# Needs xvfb, xdotool and xmessage (x11-utils). Prints medians; every client gets a fresh
# data folder.
set -euo pipefail
if (($# == 0)); then set -- build-bench/bin/zykvorn; fi
exes=("$@")
runs=${RUNS:-7}
idle_runs=${IDLE_RUNS:-5}
round_trips=${ROUND_TRIPS:-40}
display=:$((500 + RANDOM % 400))
Xvfb "$display" -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
pid=
data=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null
  [[ -n $data ]] && rm -rf "$data"
  kill $xvfb 2>/dev/null
}
trap cleanup EXIT
export DISPLAY=$display
sleep 1

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
rss_mib() { awk '/VmRSS/ {printf "%.1f", $2 / 1024}' "/proc/$1/status"; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
# Processor use of the client over the next $1 seconds, in % of one core.
cpu_over() {
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$1"
  after=$(cpu_ticks "$pid")
  awk -v t=$((after - before)) -v hz="$ticks" -v s="$1" 'BEGIN {printf "%.2f", t * 100 / hz / s}'
}
start_client() {
  # Now and then, on a loaded machine, a client cannot reach the X server and ends at once;
  # it is started again, up to three times.
  local tries
  for tries in 1 2 3; do
    data=$(mktemp -d)
    APPDATA=$data "$1" >/dev/null 2>&1 &
    pid=$!
    until window=$(xdotool search --onlyvisible --name '^Zykvorn$' 2>/dev/null | head -n 1) && [[ -n $window ]]; do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    if [[ -n $window ]]; then
      eval "$(xdotool getwindowgeometry --shell "$window")"
      return
    fi
    echo "$1 ended before its window showed (try $tries)" >&2
    wait "$pid" 2>/dev/null || true
    rm -rf "$data"
  done
  exit 1
}
stop_client() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
  rm -rf "$data"
  data=
}
# The navigation button sits at the right end of the left title capsule.
click_navigation() {
  xdotool mousemove $((X + 150)) $((Y + 36)) click 1
  # Away from the buttons, so that no hover is drawn meanwhile.
  xdotool mousemove $((X + 380)) $((Y + 300))
}
report() { # label, then the values of each executable as "name=v1 v2 ..."
  local label=$1
  shift
  for entry in "$@"; do
    local name=${entry%%=*} values=${entry#*=}
    printf '%-58s %8s  (%s)  %s\n' "$label" "$(printf '%s\n' $values | median)" "$values" "$name"
  done
}

declare -A start_ms seen covered minimised settings rss_home rss_start rss_first rss_after
# Start to first frame: the window is found mapped and its first frame drawn (Qt paints
# on the expose that follows the map, before the event loop goes idle).
for _ in $(seq "$runs"); do
  for exe in "${exes[@]}"; do
    begin=$(date +%s%N)
    start_client "$exe"
    end=$(date +%s%N)
    start_ms[$exe]+="$(((end - begin) / 1000000)) "
    stop_client
  done
done

for _ in $(seq "$idle_runs"); do
  for exe in "${exes[@]}"; do
    start_client "$exe"
    xdotool mousemove $((X + 380)) $((Y + 300))
    sleep 10
    rss_home[$exe]+="$(rss_mib "$pid") "
    seen[$exe]+="$(cpu_over 20) "
    # Another window over the whole screen: nobody sees the client, which should spend next
    # to nothing. The first seconds let the pause settle.
    xmessage -geometry 1280x800+0+0 -center "covering" >/dev/null 2>&1 &
    cover=$!
    sleep 3
    covered[$exe]+="$(cpu_over 20) "
    kill $cover
    wait $cover 2>/dev/null || true
    # Minimised: a window manager unmaps the window it iconifies; there is none here.
    xdotool windowunmap --sync "$window"
    sleep 3
    minimised[$exe]+="$(cpu_over 20) "
    xdotool windowmap --sync "$window"
    sleep 2
    click_navigation
    sleep 3
    settings[$exe]+="$(cpu_over 10) "
    stop_client
  done
done

# Trips to the settings page and back, as a user who looks something up now and then makes
# them: resident memory on the home screen before the first trip, after the first return,
# and after all of them.
if ((round_trips > 0)); then
  for exe in "${exes[@]}"; do
    start_client "$exe"
    xdotool mousemove $((X + 380)) $((Y + 300))
    sleep 8
    rss_start[$exe]=$(rss_mib "$pid")
    for trip in $(seq "$round_trips"); do
      click_navigation
      sleep 1
      click_navigation
      sleep 2
      if ((trip == 1)); then
        rss_first[$exe]=$(rss_mib "$pid")
      fi
    done
    sleep 3
    rss_after[$exe]=$(rss_mib "$pid")
    stop_client
  done
fi

# Each measured value and what it is.
measured=(
  "start_ms:start to first window (ms)"
  "rss_home:resident memory after 10 s on the home screen (MiB)"
  "seen:home screen, seen, video playing (% of a core)"
  "covered:home screen, covered by another window (% of a core)"
  "minimised:home screen, minimised (% of a core)"
  "settings:settings page, idle (% of a core)"
)
for entry in "${measured[@]}"; do
  declare -n values=${entry%%:*}
  per_exe=()
  for exe in "${exes[@]}"; do per_exe+=("$exe=${values[$exe]:-}"); done
  report "${entry#*:}" "${per_exe[@]}"
  unset -n values
done
if ((round_trips > 0)); then
  for exe in "${exes[@]}"; do
    awk -v start="${rss_start[$exe]}" -v first="${rss_first[$exe]}" -v after="${rss_after[$exe]}" \
      -v n="$round_trips" -v name="$exe" \
      'BEGIN {printf "%-58s %8.1f  (%.1f before, %.1f after the first, %.1f after all)  %s\n",
              "resident memory growth over " n " settings round trips (MiB)", after - start, start, first, after, name}'
  done
fi
