# Sourced by scripts that need a desktop without a screen: an X server in memory (Xvfb) and a
# window manager on it. fluxbox keeps its toolbar (with the tray) at the top of the screen and
# reserves its room, as a top panel does; openbox has no panel.
#
#   xdesktop_start fluxbox|openbox [WIDTHxHEIGHT]   sets DISPLAY, XDESKTOP_HOME
#   xdesktop_stop
# Everything started here is ended by xdesktop_stop, by its process id.

xdesktop_start() {
    local wm=${1:-fluxbox} size=${2:-1280x800} n
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    XDESKTOP_HOME=$(mktemp -d "${TMPDIR:-/tmp}/ketl-xdesktop-XXXXXX")
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$XDESKTOP_HOME/xvfb.log" 2>&1 &
    XDESKTOP_XVFB=$!
    export DISPLAY=":$n"
    local i
    for i in $(seq 100); do
        [ -e "/tmp/.X11-unix/X$n" ] && break
        sleep 0.05
    done
    case "$wm" in
    fluxbox)
        mkdir -p "$XDESKTOP_HOME/.fluxbox"
        cat >"$XDESKTOP_HOME/.fluxbox/init" <<'INIT'
session.screen0.toolbar.visible: true
session.screen0.toolbar.placement: TopCenter
session.screen0.toolbar.widthPercent: 100
session.screen0.toolbar.maxOver: false
session.screen0.toolbar.autoHide: false
session.screen0.toolbar.tools: prevworkspace, workspacename, nextworkspace, iconbar, systemtray, clock
session.screen0.workspaces: 1
session.screen0.defaultDeco: NORMAL
session.styleOverlay: XDESKTOP_HOME/.fluxbox/overlay
INIT
        sed -i "s|XDESKTOP_HOME|$XDESKTOP_HOME|" "$XDESKTOP_HOME/.fluxbox/init"
        echo 'background: none' >"$XDESKTOP_HOME/.fluxbox/overlay"
        : >"$XDESKTOP_HOME/.fluxbox/apps"
        : >"$XDESKTOP_HOME/.fluxbox/keys"
        HOME="$XDESKTOP_HOME" fluxbox -rc "$XDESKTOP_HOME/.fluxbox/init" >"$XDESKTOP_HOME/wm.log" 2>&1 &
        ;;
    openbox)
        HOME="$XDESKTOP_HOME" openbox --sm-disable >"$XDESKTOP_HOME/wm.log" 2>&1 &
        ;;
    *)
        echo "xdesktop_start: unknown window manager '$wm'" >&2
        return 2
        ;;
    esac
    XDESKTOP_WM=$!
    # The window manager is ready once it has claimed the screen.
    for i in $(seq 100); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
        sleep 0.1
    done
    sleep 0.5
}

xdesktop_stop() {
    # fluxbox sometimes blocks SIGTERM while it takes its leave and then never ends: ask both,
    # give them a moment, then end what is left by force, so that waiting cannot hang.
    local pids="" pid i
    for pid in ${XDESKTOP_WM:-} ${XDESKTOP_XVFB:-}; do
        kill "$pid" 2>/dev/null && pids="$pids $pid"
    done
    for i in $(seq 50); do
        local alive=""
        for pid in $pids; do kill -0 "$pid" 2>/dev/null && alive="$alive $pid"; done
        [ -z "$alive" ] && break
        sleep 0.1
    done
    for pid in $pids; do
        kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    [ -n "${XDESKTOP_HOME:-}" ] && rm -rf "$XDESKTOP_HOME"
    XDESKTOP_WM= XDESKTOP_XVFB= XDESKTOP_HOME=
    return 0
}
