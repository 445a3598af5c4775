#!/bin/bash
# Screenshots of the program on a desktop without a screen: an in-memory X server with fluxbox
# (toolbar and tray at the top), the window program on a temporary store holding a few sites,
# at 100% and 200% scale (QT_SCALE_FACTOR). One PNG of the whole screen per view and scale:
#   scripts/screenshots.sh OUTPUT_FOLDER [BUILD_FOLDER]      (BUILD_FOLDER defaults to build/)
#
# To add a view, write a function shot_<name> that brings it up with xdotool (the program is
# running and its main window is shown when it is called) and add <name> to VIEWS. Each view gets
# a fresh program and store, so a view may change what it likes.
set -euo pipefail

out=${1:?usage: scripts/screenshots.sh OUTPUT_FOLDER [BUILD_FOLDER]}
here=$(cd "$(dirname "$0")" && pwd)
build=${2:-$here/../build}
app=$build/app/authenticator
cli=$build/cli/authenticator-cli
update_server=$build/update/ketl-update-server
for f in "$app" "$cli"; do
    [ -x "$f" ] || { echo "screenshots: $f is not built" >&2; exit 1; }
done
for tool in Xvfb fluxbox xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$out"

VIEWS=(${KETL_SHOT_VIEWS:-main_window code_menu tray_menu site_dialog site_dialog_edit update_panel update_balloon update_command})
SCALES=(1 2)
# Besides the views, the QR window (which only one configured computer can open) is drawn by the
# site commands test program as qr_window-<scale>.png.
qr_test=$build/tests/app/site_commands_test

# The main window's id and its client width in the program's own (unscaled) pixels.
main_window() { xdotool search --onlyvisible --name '^Authenticator$' | head -1; }
logical_width() {
    local WIDTH
    eval "$(xdotool getwindowgeometry --shell "$1" | grep '^WIDTH=')"
    echo $((WIDTH / scale))
}
# Clicks at a point of a window given in the program's own pixels: click_at WINDOW X Y [BUTTON].
click_at() { xdotool mousemove --window "$1" $(($2 * scale)) $(($3 * scale)) click "${4:-1}"; }
# Right-clicks the first row of the list (the header is 39 pixels high, a row 40).
menu_on_first_row() {
    local win
    win=$(main_window)
    click_at "$win" $(($(logical_width "$win") / 2)) 59 3
    sleep 0.5
}

# The window as it starts, codes showing.
shot_main_window() { :; }

# The update views run against ketl-update-server on loopback, which offers a program newer than
# the one running (and a read-me it lacks); every other view's check goes to a closed port.
update_view() { [[ $1 == update_* ]]; }
# The update panel above the clock line once the background check has found the update.
shot_update_panel() { sleep 1.5; }
# The tray balloon: the window starts minimized (as the previous run left it, see
# before_update_balloon), so the update found is announced in the balloon.
shot_update_balloon() { sleep 2; }
before_update_balloon() {
    # A first run minimized and ended by the session's end stores its placement minimized.
    start_app
    xdotool search --sync --onlyvisible --name '^Authenticator$' >/dev/null
    sleep 1
    xdotool windowminimize --sync "$(main_window)"
    sleep 0.5
    kill "$app_pid"
    wait "$app_pid" 2>/dev/null || true
}
# A click on the update panel: the update's description and the question, or, for a build that
# does not install updates itself, the box that says why.
shot_update_command() {
    local win HEIGHT
    sleep 1.5
    win=$(main_window)
    eval "$(xdotool getwindowgeometry --shell "$win" | grep '^HEIGHT=')"
    # From the bottom: the bar (3), the clock line (11), then the panel (16).
    click_at "$win" $(($(logical_width "$win") / 2)) $((HEIGHT / scale - 22))
    sleep 1.5
}

# The list's context menu on a selected row.
shot_code_menu() { menu_on_first_row; }

# The tray icon's menu.
shot_tray_menu() {
    local icon= WIDTH=0 HEIGHT=0 try
    # The icon's window sits in the tray, named after the tray hint; the tray may take a moment.
    for try in $(seq 30); do
        for icon in $(xdotool search --pid "$app_pid" --name '^Ketl Authenticator$' || true); do
            eval "$(xdotool getwindowgeometry --shell "$icon" | grep -E '^(WIDTH|HEIGHT)=')"
            # A small square: the menus' hidden windows carry the same name.
            [ "$WIDTH" -ge 8 ] && [ "$WIDTH" -le 96 ] && [ "$WIDTH" = "$HEIGHT" ] && break 2
        done
        sleep 0.1
    done
    [ "$WIDTH" -ge 8 ] && [ "$WIDTH" -le 96 ] || { echo "screenshots: no tray icon found" >&2; return 1; }
    xdotool mousemove --window "$icon" $((WIDTH / 2)) $((HEIGHT / 2)) click 3
    sleep 0.5
}

# The site dialog from "+", with a name and a secret typed.
shot_site_dialog() {
    local win
    win=$(main_window)
    click_at "$win" $(($(logical_width "$win") - 17)) 19
    xdotool search --sync --onlyvisible --name '^Site Data$' >/dev/null
    sleep 0.3
    xdotool type --delay 20 'Example Site'
    xdotool key Tab
    xdotool type --delay 20 'jbsw y3dp ehpk 3pxp'
}

# The site dialog editing the first row ("Edit Site" in the list's menu).
shot_site_dialog_edit() {
    menu_on_first_row
    # From the bottom of the menu: "Delete Site", then "Edit Site".
    xdotool key Up Up Return
    xdotool search --sync --onlyvisible --name '^Site Data$' >/dev/null
}

. "$here/xdesktop.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/ketl-screenshots-XXXXXX")
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
    xdesktop_stop
    rm -rf "$work"
}
trap cleanup EXIT

start_app() {
    local url=http://127.0.0.1:9/updates/authenticator/Authenticator.zbin
    update_view "$view" && url=$update_url
    AUTHENTICATOR_STORE=$store AUTHENTICATOR_TIME_URL=http://127.0.0.1:9/gettime2.php \
        AUTHENTICATOR_UPDATE_URL=$url QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$app" >>"$work/$view-$scale.log" 2>&1 &
    app_pid=$!
}

# Our own update server with a release newer than the program, for the update views.
server_pid=
update_url=
start_update_server() {
    [ -x "$update_server" ] || { echo "screenshots: $update_server is not built" >&2; exit 1; }
    local www=$work/www/updates/authenticator
    mkdir -p "$www"
    printf 'not a program' >"$www/Authenticator.zbin"
    printf 'not a read-me' >"$www/ReadMe.rtf.zcomp"
    cat >"$www/update.rtf" <<'RTF'
{\rtf1\ansi{\fonttbl{\f0 Tahoma;}}\f0\fs20{\b Ketl Authenticator 2.0}\par\par
What is new:\par
\bullet  Sites can be added from a link on the clipboard.\par
\bullet  The clock is corrected by the time service.\par
}
RTF
    touch -d tomorrow "$www"/*
    "$update_server" --folder "$work/www" --port 0 >"$work/server.out" 2>&1 &
    server_pid=$!
    local port= try
    for try in $(seq 100); do
        port=$(sed -n 's|^Listening on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$work/server.out")
        [ -n "$port" ] && break
        sleep 0.05
    done
    [ -n "$port" ] || { echo "screenshots: the update server did not start: $(cat "$work/server.out")" >&2; exit 1; }
    update_url=http://127.0.0.1:$port/updates/authenticator/Authenticator.zbin
}

# A store of its own with a few sites; the secrets are published examples, not anyone's keys.
make_store() {
    local store=$1
    mkdir -p "$(dirname "$store")"
    chmod 700 "$(dirname "$store")"
    local name
    while IFS='|' read -r name secret; do
        printf '%s\n' "$secret" | "$cli" add "$name" --store "$store" >/dev/null
    done <<'SITES'
Mail|JBSWY3DPEHPK3PXP
Bank|GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ
Cloud Storage|MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U
A very long site name that does not fit into one row|KRSXG5CTMVRXEZLUKN2XAZLSONSWG4TF
SITES
}

# Session folders of its own: the user's running instance is not reached and the user's link
# handler is not touched.
mkdir -m 700 "$work/run" "$work/config" "$work/data"
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data

xdesktop_start fluxbox 1280x800
for view in "${VIEWS[@]}"; do
    if update_view "$view" && [ -z "$server_pid" ]; then start_update_server; fi
    for scale in "${SCALES[@]}"; do
        store=$work/$view-$scale/store.sqlite
        make_store "$store"
        if declare -F "before_$view" >/dev/null; then "before_$view"; fi
        start_app
        # A window that starts minimized is not waited for.
        declare -F "before_$view" >/dev/null || xdotool search --sync --onlyvisible --name '^Authenticator$' >/dev/null
        sleep 1
        "shot_$view"
        sleep 0.5
        file=$out/$view-$((scale * 100)).png
        import -window root "$file"
        echo "$file"
        kill "$app_pid"
        wait "$app_pid" 2>/dev/null || true
        app_pid=
    done
done

if [ -x "$qr_test" ]; then
    for scale in "${SCALES[@]}"; do
        mkdir -p "$work/qr-$scale"
        KETL_SHOTS_DIR=$work/qr-$scale QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale \
            "$qr_test" --gtest_filter='QrWindowShot.*' >"$work/qr-$scale.log" 2>&1
        file=$out/qr_window-$((scale * 100)).png
        mv "$work/qr-$scale/qr_window.png" "$file"
        echo "$file"
    done
else
    echo "screenshots: $qr_test is not built: no picture of the QR window" >&2
fi
