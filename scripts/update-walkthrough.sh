#!/bin/bash
# A self-update walked through as a user would, with the window program itself: a build that
# carries a throw-away release key is installed into a temporary folder, the reference server
# offers a newer release of it, a click on "Install Product Update" and Enter on the question
# install it, and the program comes back from the install folder with the release's files and
# the same codes. Screenshots of each step go to OUTPUT_FOLDER.
#
#   scripts/update-walkthrough.sh OUTPUT_FOLDER [TOOLS_BUILD]   (TOOLS_BUILD defaults to build/)
#
# The keyed program is built in build-walkthrough/ (Release, no tests); the key lives in a
# temporary folder and is gone afterwards, so that build installs nothing real.
set -euo pipefail
out=${1:?usage: scripts/update-walkthrough.sh OUTPUT_FOLDER [TOOLS_BUILD]}
here=$(cd "$(dirname "$0")" && pwd)
top=$here/..
tools=${2:-$top/build}
release=$tools/update/ketl-release
server=$tools/update/ketl-update-server
for f in "$release" "$server"; do
    [ -x "$f" ] || { echo "update-walkthrough: $f is not built" >&2; exit 1; }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)

. "$here/xdesktop.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/ketl-walkthrough-XXXXXX")
server_pid=
cleanup() {
    pkill -f "^$work/inst/authenticator" 2>/dev/null || true
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null
    xdesktop_stop
    rm -rf "$work"
}
trap cleanup EXIT

"$release" keygen "$work/release.key" "$work/release.pub" >/dev/null
build=$top/build-walkthrough
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKETL_BUILD_TESTS=OFF \
    -DKETL_RELEASE_PUBLIC_KEY="$work/release.pub" >/dev/null
cmake --build "$build" -j "$(nproc)" --target authenticator authenticator-cli >/dev/null
cli=$build/cli/authenticator-cli

# The installed copy, and a release of the same program built later, with a new read-me.
mkdir -p "$work/inst" "$work/dist" "$work/www"
cp "$build/app/authenticator" "$work/inst/authenticator"
printf '{\\rtf1 old read-me}' >"$work/inst/ReadMe.rtf"
touch -d "2026-01-01 00:00:00 UTC" "$work/inst/"*
cp "$build/app/authenticator" "$work/dist/authenticator"
printf '{\\rtf1 new read-me}' >"$work/dist/ReadMe.rtf"
printf '{\\rtf1 {\\b Version 2} brings fixes.}' >"$work/dist/update.rtf"
touch -d "2026-06-01 12:00:00 UTC" "$work/dist/"*
"$release" pack --key "$work/release.key" --build "$work/dist" --out "$work/www/updates/authenticator" \
    --program authenticator >/dev/null

xdesktop_start fluxbox 1280x800
mkdir -m 700 "$work/run" "$work/config" "$work/data" "$work/tmp"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data TMPDIR=$work/tmp
export AUTHENTICATOR_STORE=$work/config/store.sqlite AUTHENTICATOR_TIME_URL=http://127.0.0.1:9/gettime2.php
export QT_QPA_PLATFORM=xcb
echo JBSWY3DPEHPK3PXP | "$cli" add Mail >/dev/null
"$cli" codes --at 1700000000 >"$work/codes-before.txt"

"$server" --folder "$work/www" --port 0 >"$work/server.out" 2>&1 &
server_pid=$!
port=
for _ in $(seq 100); do
    port=$(sed -nE 's/^Listening on http:\/\/127\.0\.0\.1:([0-9]+).*/\1/p' "$work/server.out")
    [ -n "$port" ] && break
    sleep 0.05
done
export AUTHENTICATOR_UPDATE_URL=http://127.0.0.1:$port/updates/authenticator/authenticator.zbin

"$work/inst/authenticator" >"$work/app.log" 2>&1 &
old_pid=$!
win=$(xdotool search --sync --onlyvisible --name '^Authenticator$' | head -1)
sleep 2
import -window root "$out/walkthrough-1-panel.png"
eval "$(xdotool getwindowgeometry --shell "$win")"
# From the bottom: the bar (3), the clock line (11), then the panel (16).
xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT - 22)) click 1
sleep 2
import -window root "$out/walkthrough-2-question.png"
xdotool key --clearmodifiers Return
# The old program ends, the restart phase replaces the files and starts the new one.
for _ in $(seq 100); do
    kill -0 "$old_pid" 2>/dev/null || break
    sleep 0.1
done
sleep 3
import -window root "$out/walkthrough-3-restarted.png"

status=0
check() { if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; status=1; fi; }
check "the old program has ended" "! kill -0 $old_pid 2>/dev/null"
check "the new version runs from the install folder" "pgrep -f '^$work/inst/authenticator' >/dev/null"
check "the program is the release's" "cmp -s '$work/inst/authenticator' '$work/dist/authenticator'"
check "it keeps its mode" "[ \"\$(stat -c %a '$work/inst/authenticator')\" = 755 ]"
check "the read-me was replaced" "cmp -s '$work/inst/ReadMe.rtf' '$work/dist/ReadMe.rtf'"
check "nothing is left staged" "[ ! -e '$work/tmp/authenticator' ]"
"$cli" codes --at 1700000000 >"$work/codes-after.txt"
check "the sites give the same codes" "cmp -s '$work/codes-before.txt' '$work/codes-after.txt'"
echo "install log:"
sed 's/^/  /' "$work/tmp/Ketl Authenticator Update Install.log"
exit $status
