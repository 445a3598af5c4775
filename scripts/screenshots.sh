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
for f in "$app" "$cli"; do
    [ -x "$f" ] || { echo "screenshots: $f is not built" >&2; exit 1; }
done
for tool in Xvfb fluxbox xdotool import; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is not installed (scripts/install-deps.sh)" >&2; exit 1; }
done
mkdir -p "$out"

VIEWS=(main_window)
SCALES=(1 2)

# The window as it starts, codes showing.
shot_main_window() { :; }

. "$here/xdesktop.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/ketl-screenshots-XXXXXX")
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    xdesktop_stop
    rm -rf "$work"
}
trap cleanup EXIT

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

xdesktop_start fluxbox 1280x800
for view in "${VIEWS[@]}"; do
    for scale in "${SCALES[@]}"; do
        store=$work/$view-$scale/store.sqlite
        make_store "$store"
        AUTHENTICATOR_STORE=$store AUTHENTICATOR_TIME_URL=http://127.0.0.1:9/gettime2.php \
            QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale "$app" >"$work/$view-$scale.log" 2>&1 &
        app_pid=$!
        xdotool search --sync --onlyvisible --name '^Authenticator$' >/dev/null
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
