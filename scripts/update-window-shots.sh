#!/bin/bash
# Pictures of the two update windows (the update's description with its question, and the
# download progress) drawn on an in-memory X server at 100% and 200% scale. The window test
# program draws them; each window is saved as it looks inside its frame.
#   scripts/update-window-shots.sh OUTPUT_FOLDER [BUILD_FOLDER]     (BUILD_FOLDER defaults to build/)
set -euo pipefail

out=${1:?usage: scripts/update-window-shots.sh OUTPUT_FOLDER [BUILD_FOLDER]}
here=$(cd "$(dirname "$0")" && pwd)
build=${2:-$here/../build}
test=$build/tests/update/update_windows_test
[ -x "$test" ] || { echo "update-window-shots: $test is not built" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "update-window-shots: xvfb-run is not installed" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)

for scale in 1 2; do
    dir=$(mktemp -d "${TMPDIR:-/tmp}/ketl-update-shots-XXXXXX")
    KETL_SHOTS_DIR=$dir QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
        xvfb-run -a -s "-screen 0 1280x800x24" "$test" --gtest_filter='*LayoutAndDescription*:*StatusTextAndBar*' >/dev/null
    for f in "$dir"/*.png; do
        name=$(basename "$f" .png)
        mv "$f" "$out/$name-$((scale * 100)).png"
        echo "$out/$name-$((scale * 100)).png"
    done
    rmdir "$dir"
done
