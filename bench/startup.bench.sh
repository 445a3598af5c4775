#!/usr/bin/env bash
# Start-up and idle cost of the window with 100 stored sites, on the offscreen platform:
# time until the first codes are drawn, peak memory, and CPU time over a minute of idling.
# Builds nothing: give it a build folder that holds app/authenticator and cli/authenticator-cli.
# Targets: first codes within 300 ms, peak memory under 60 MB, idle CPU under 0.2% of one core,
# a link handed over by a second start shown in the running one's site dialog within 100 ms.
# KETL_BENCH_IDLE_SECONDS shortens the idle part (default 60). When the build folder holds
# bench/idle_reference (a bare Qt window that changes a clock line and a bar once a second), it
# idles beside the program and its CPU time is the floor any such window pays on this machine.
set -euo pipefail

build=${1:-build-bench}
app=$build/app/authenticator
cli=$build/cli/authenticator-cli
idle=${KETL_BENCH_IDLE_SECONDS:-60}
sites=100
for program in "$app" "$cli" /usr/bin/time; do
  [[ -x $program ]] || { echo "startup.bench: $program is missing (build first)" >&2; exit 1; }
done

reference=$build/bench/idle_reference
work=$(mktemp -d "${TMPDIR:-/tmp}/ketl-startup-bench-XXXXXX")
timer_pid=
reference_pid=
cleanup() {
  [[ -n $timer_pid ]] && kill "$timer_pid" 2>/dev/null || true
  [[ -n $reference_pid ]] && kill "$reference_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A store of its own, never the user's. Secrets are random Base32, fed on standard input.
export AUTHENTICATOR_STORE=$work/store.sqlite
for ((i = 1; i <= sites; i++)); do
  head -c 10 /dev/urandom | base32 | "$cli" add "Site $i" --store "$AUTHENTICATOR_STORE" >/dev/null
done

# No network: the clock measurement goes to a closed loopback port and fails at once.
export QT_QPA_PLATFORM=offscreen
# Session folders of its own: no running instance of the user's answers, no link handler of the
# user's is changed.
mkdir -m 700 "$work/run" "$work/config" "$work/data"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export AUTHENTICATOR_TIME_URL=http://127.0.0.1:9/gettime2.php
export AUTHENTICATOR_UPDATE_URL=http://127.0.0.1:9/updates/authenticator/Authenticator.zbin
export AUTHENTICATOR_REPORT_STARTUP=1

started=$(date +%s.%N)
/usr/bin/time -v -o "$work/time.txt" "$app" 2>"$work/stderr.txt" &
timer_pid=$!

# The program is the child of /usr/bin/time.
pid=
for _ in $(seq 1 200); do
  pid=$(ps -o pid= --ppid "$timer_pid" | tr -d ' ' || true)
  [[ -n $pid ]] && break
  sleep 0.01
done
[[ -n $pid ]] || { echo "startup.bench: the program did not start" >&2; exit 1; }

marker=
for _ in $(seq 1 1000); do
  marker=$(grep -m1 '^ketl-startup: first codes drawn' "$work/stderr.txt" || true)
  [[ -n $marker ]] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.01
done
[[ -n $marker ]] || { echo "startup.bench: no first codes reported" >&2; cat "$work/stderr.txt" >&2; exit 1; }

# The program's own figure counts from the kernel's process start (10 ms ticks); the wall
# clock in the line also gives the time from the launch by this script.
since_start=$(sed -E 's/.*drawn ([0-9.]+) ms after.*/\1/' <<<"$marker")
drawn_at=$(sed -E 's/.*wall clock ([0-9.]+)\).*/\1/' <<<"$marker")
since_launch=$(awk -v a="$started" -v b="$drawn_at" 'BEGIN { printf "%.1f", (b - a) * 1000 }')

if [[ -x $reference ]]; then
  "$reference" 2>/dev/null &
  reference_pid=$!
fi

# CPU time over the idle period, after the start-up work has settled: the scheduler's run time
# of all the process's threads (first field of /proc/<pid>/schedstat, nanoseconds). The user and
# system times of /proc/<pid>/stat are samples taken at 10 ms ticks, far too coarse for a process
# that runs well under a millisecond a second.
sleep 2
cpu_ns() {
  local total=0 task
  for task in /proc/"$1"/task/*; do total=$((total + $(cut -d' ' -f1 "$task/schedstat"))); done
  echo "$total"
}
ns_before=$(cpu_ns "$pid")
[[ -n $reference_pid ]] && reference_before=$(cpu_ns "$reference_pid")
sleep "$idle"
ns_after=$(cpu_ns "$pid")
[[ -n $reference_pid ]] && reference_after=$(cpu_ns "$reference_pid")
percent() { awk -v d="$1" -v s="$idle" 'BEGIN { printf "%.3f", d / 1e9 / s * 100 }'; }
idle_cpu=$(percent $((ns_after - ns_before)))
idle_ms=$(awk -v d=$((ns_after - ns_before)) 'BEGIN { printf "%.1f", d / 1e6 }')
if [[ -n $reference_pid ]]; then
  reference_cpu=$(percent $((reference_after - reference_before)))
  kill "$reference_pid"
  wait "$reference_pid" 2>/dev/null || true
  reference_pid=
fi

# Hand-over: a second start with a link, until the running instance shows the site dialog.
handover_started=$(date +%s.%N)
"$app" "otpauth://totp/Bench?secret=JBSWY3DPEHPK3PXP" 2>/dev/null
dialog=
for _ in $(seq 1 500); do
  dialog=$(grep -m1 '^ketl-startup: site dialog shown' "$work/stderr.txt" || true)
  [[ -n $dialog ]] && break
  sleep 0.002
done
handover_ms=NA
if [[ -n $dialog ]]; then
  shown_at=$(sed -E 's/.*wall clock ([0-9.]+)\).*/\1/' <<<"$dialog")
  handover_ms=$(awk -v a="$handover_started" -v b="$shown_at" 'BEGIN { printf "%.1f", (b - a) * 1000 }')
fi

# SIGTERM ends the program as its Exit command does.
kill -TERM "$pid"
wait "$timer_pid" || true
timer_pid=
peak_kb=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
peak_mb=$(awk -v k="$peak_kb" 'BEGIN { printf "%.1f", k / 1024 }')

verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v == "NA") ? "FAILED" : (v < limit) ? "ok" : "OVER" }'; }
printf '%-40s %10s %10s  %s\n' "startup ($sites sites, offscreen)" value target verdict
printf '%-40s %10s %10s  %s\n' "first codes drawn, ms from process start" "$since_start" 300 "$(verdict "$since_start" 300)"
printf '%-40s %10s %10s  %s\n' "first codes drawn, ms from launch" "$since_launch" 300 "$(verdict "$since_launch" 300)"
printf '%-40s %10s %10s  %s\n' "link handed over to dialog shown, ms" "$handover_ms" 100 "$(verdict "$handover_ms" 100)"
printf '%-40s %10s %10s  %s\n' "peak memory, MB" "$peak_mb" 60 "$(verdict "$peak_mb" 60)"
printf '%-40s %10s %10s  %s\n' "idle CPU over ${idle} s, % of one core" "$idle_cpu" 0.2 "$(verdict "$idle_cpu" 0.2)"
printf '%-40s %10s\n' "idle CPU time over ${idle} s, ms" "$idle_ms"
if [[ -n ${reference_cpu:-} ]]; then
  printf '%-40s %10s\n' "reference bare Qt window, idle CPU %" "$reference_cpu"
fi
# Other work on the machine slows every wake-up; the load tells how quiet the run was.
printf '%-40s %10s\n' "load average at the end (1 min)" "$(cut -d' ' -f1 /proc/loadavg)"
