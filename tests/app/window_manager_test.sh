#!/bin/bash
# The window tests that need a real X server and a window manager: an in-memory X server with
# fluxbox, whose toolbar sits at the top of the screen as a panel does. Skipped (77) where
# the X server or the window manager is not installed.
set -u
test_program=$1
for tool in Xvfb fluxbox xprop; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done
. "$(dirname "$0")/../../scripts/xdesktop.sh"
trap xdesktop_stop EXIT
xdesktop_start fluxbox 1280x800
QT_QPA_PLATFORM=xcb KETL_TEST_WINDOW_MANAGER=1 "$test_program" --gtest_filter='WindowManagerTest.*'
