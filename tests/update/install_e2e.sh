#!/bin/bash
# End to end: a copy of the program installed in a temporary folder updates itself from the
# reference server with a release made by the release tool; then a forged signature, a server
# that stops in the middle of a download and a zlib bomb, each of which must leave the
# installed copy exactly as it was.
#
#   install_e2e.sh APP_V1 APP_V2 KETL_RELEASE KETL_UPDATE_SERVER AUTHENTICATOR_CLI
set -u
APP_V1=$1 APP_V2=$2 RELEASE=$3 SERVER=$4 CLI=$5

T=$(mktemp -d "${TMPDIR:-/tmp}/ketl-e2e-XXXXXX")
SERVER_PID=
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    rm -rf "$T"
}
trap cleanup EXIT
FAILED=0
fail() { echo "FAIL: $*"; FAILED=1; }

export AUTHENTICATOR_STORE=$T/store.sqlite
export TMPDIR=$T/tmp
mkdir -m 0700 "$TMPDIR"
LOG="$TMPDIR/Ketl Authenticator Update Install.log"
AT=1700000000

# The user's sites, and their codes at a fixed moment.
echo JBSWY3DPEHPK3PXP | "$CLI" add "Mail" >/dev/null || fail "adding a site"
echo GEZDGNBVGY3TQOJQ | "$CLI" add "Bank account" >/dev/null || fail "adding a site"
"$CLI" codes --at $AT >"$T/codes-before.txt" || fail "codes"

# The release: version 2 and a new read-me, built later than the installed copy.
mkdir -p "$T/build"
cp "$APP_V2" "$T/build/Authenticator"
printf '{\\rtf1 new read-me}' >"$T/build/ReadMe.rtf"
printf '{\\rtf1 what is new}' >"$T/build/update.rtf"
touch -d "2025-06-01 12:00:00 UTC" "$T/build/"*
PUBLIC=$("$RELEASE" keygen "$T/release.key" "$T/release.pub") || fail "keygen"
WWW=$T/www/updates/authenticator
"$RELEASE" pack --key "$T/release.key" --build "$T/build" --out "$WWW" >/dev/null || fail "pack"

start_server() {  # [rate]
    local out=$T/server.out
    : >"$out"
    "$SERVER" --folder "$T/www" --port 0 ${1:+--rate "$1"} >"$out" 2>&1 &
    SERVER_PID=$!
    for _ in $(seq 100); do
        grep -q '^Listening on' "$out" && break
        sleep 0.05
    done
    PORT=$(sed -n 's|^Listening on http://127.0.0.1:\([0-9]*\)/$|\1|p' "$out")
    [ -n "$PORT" ] || fail "the server did not start: $(cat "$out")"
    URL=http://127.0.0.1:$PORT/updates/authenticator/Authenticator.zbin
}
stop_server() {
    kill "$SERVER_PID" 2>/dev/null
    wait "$SERVER_PID" 2>/dev/null
    SERVER_PID=
}

# A fresh installed copy of version 1 (read-me and program from before the release).
install_v1() {
    rm -rf "$T/install" "$T/mark.txt"
    mkdir -p "$T/install"
    cp "$APP_V1" "$T/install/Authenticator"
    chmod 0755 "$T/install/Authenticator"
    printf '{\\rtf1 old read-me}' >"$T/install/ReadMe.rtf"
    touch -d "2024-01-01 12:00:00 UTC" "$T/install/"*
}
snapshot() { (cd "$T/install" && find . -printf '%p %m %s %T@\n' | sort && sha256sum ./*); }

run_install() {  # the installed program asked to install; prints its exit code
    (cd "$T" && "$T/install/Authenticator" --mark "$T/mark.txt" --install "$URL" --key "$PUBLIC" >/dev/null 2>&1)
    echo $?
}

wait_for_mark() {  # version
    for _ in $(seq 300); do
        grep -q "^$1 $T/install/Authenticator " "$T/mark.txt" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

check_unchanged() {  # name
    [ "$(snapshot)" = "$BEFORE" ] || fail "$1: the installed copy changed"
    # The next ordinary start clears what the failed run staged; version 1 still runs.
    rm -f "$T/mark.txt"
    "$T/install/Authenticator" --mark "$T/mark.txt" >/dev/null
    wait_for_mark 1 || fail "$1: version 1 does not start any more"
    [ "$("$T/install/Authenticator" --staging)" = clear ] || fail "$1: staging left after the next start"
    [ -z "$(ls -A "$TMPDIR/Authenticator" 2>/dev/null)" ] || fail "$1: staged files left"
}

# 1. The update.
install_v1
start_server
code=$(run_install)
[ "$code" = 0 ] || fail "the install did not end the program for the restart phase (exit $code)"
wait_for_mark 2 || fail "version 2 did not start from the install folder: $(cat "$T/mark.txt" 2>/dev/null)"
cmp -s "$T/install/Authenticator" "$APP_V2" || fail "the program was not replaced"
[ "$(stat -c %a "$T/install/Authenticator")" = 755 ] || fail "the program lost its mode"
[ "$(cat "$T/install/ReadMe.rtf")" = '{\rtf1 new read-me}' ] || fail "the read-me was not replaced"
sleep 0.5
[ "$("$T/install/Authenticator" --staging)" = clear ] || fail "the staging key is left"
[ ! -e "$TMPDIR/Authenticator" ] || fail "the temporary folder is left"
"$CLI" codes --at $AT >"$T/codes-after.txt"
cmp -s "$T/codes-before.txt" "$T/codes-after.txt" || fail "the sites give other codes"
# Version 2 was started with the installing program's parameters, so it looks again: the files
# it got carry the server's dates, so there is nothing more to install.
for _ in $(seq 600); do
    grep -q "^ReadMe.rtf.zcomp (.*) ... is up to date" "$LOG" 2>/dev/null && break
    sleep 0.05
done
grep -q "^Authenticator.zbin (.*) ... is up to date" "$LOG" || fail "version 2 finds the program out of date: $(cat "$LOG")"
grep -q "^ReadMe.rtf.zcomp (.*) ... is up to date" "$LOG" || fail "version 2 finds the read-me out of date"
stop_server

# 2. A signature altered by one digit.
install_v1
BEFORE=$(snapshot)
cp "$WWW/Authenticator.zbin.sig" "$T/good.sig"
sed -i 's/^./x/; s/^x/0/' "$WWW/Authenticator.zbin.sig"
cmp -s "$WWW/Authenticator.zbin.sig" "$T/good.sig" && sed -i 's/^0/1/' "$WWW/Authenticator.zbin.sig"
start_server
code=$(run_install)
[ "$code" = 3 ] || fail "altered signature: the install did not fail (exit $code)"
grep -q "Signature check failed for Authenticator.zbin" "$LOG" || fail "altered signature: not logged"
stop_server
cp "$T/good.sig" "$WWW/Authenticator.zbin.sig"
check_unchanged "altered signature"

# 3. The server stops in the middle of the program's download.
install_v1
BEFORE=$(snapshot)
start_server 65536
rm -f "$LOG"  # the wait below must see this run's download, not the last run's
( cd "$T" && exec "$T/install/Authenticator" --mark "$T/mark.txt" --install "$URL" --key "$PUBLIC" >/dev/null 2>&1 ) &
INSTALLER=$!
for _ in $(seq 600); do
    grep -q "^Download Authenticator.zbin" "$LOG" 2>/dev/null && break
    sleep 0.05
done
sleep 0.3
stop_server
wait "$INSTALLER"
code=$?
[ "$code" = 3 ] || fail "stopped server: the install did not fail (exit $code)"
grep -q "^Download Authenticator.zbin .* Error HTTP" "$LOG" || fail "stopped server: not logged: $(cat "$LOG")"
check_unchanged "stopped server"

# 4. A correctly signed read-me that unpacks to 300 MiB.
install_v1
BEFORE=$(snapshot)
cp "$WWW/ReadMe.rtf.zcomp" "$T/good.zcomp"
python3 - "$WWW/ReadMe.rtf.zcomp" <<'PY'
import sys, zlib
z = zlib.compressobj(9)
with open(sys.argv[1], "wb") as out:
    block = bytes(1 << 20)
    for _ in range(300):
        out.write(z.compress(block))
    out.write(z.flush())
PY
"$RELEASE" sign "$T/release.key" "$WWW/ReadMe.rtf.zcomp" || fail "bomb: sign"
touch -d "2025-06-01 12:00:00 UTC" "$WWW/ReadMe.rtf.zcomp"
start_server
code=$(run_install)
[ "$code" = 3 ] || fail "bomb: the install did not fail (exit $code)"
grep -q "^Save to .*Error: " "$LOG" || fail "bomb: not logged: $(cat "$LOG")"
stop_server
check_unchanged "bomb"

[ $FAILED = 0 ] && echo "install end to end: all passed"
exit $FAILED
