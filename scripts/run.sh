#!/bin/sh
# Sets up, builds and starts Karsolin, connected to an emulated controller on
# a pseudo-terminal: an installed controller on an idling engine, so that live
# values show at once. While Karsolin runs, the emulator takes commands (see
# what this prints). With KARSOLIN_NO_EMULATOR set (to anything) it starts on
# the machine's own serial ports instead. KARSOLIN_BUILD_DIR names a build
# folder made already: nothing is installed or built, its programs run.
# TERM, INT and HUP end Karsolin through its own shutdown (settings kept),
# then the emulator, and remove the temporary folder.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${KARSOLIN_BUILD_DIR:-}" ]; then
    bin="$KARSOLIN_BUILD_DIR/bin"
else
    "$root/scripts/install-deps.sh"
    "$root/scripts/build.sh" "$root/build"
    bin="$root/build/bin"
fi

if [ -n "${KARSOLIN_NO_EMULATOR:-}" ]; then
    exec "$bin/karsolin" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/karsolin-run.XXXXXX")
port="$work/controller"
control="$work/control"
emulator=""
karsolin=""
cleanup() {
    if [ -n "$emulator" ]; then
        kill "$emulator" 2>/dev/null || true
        wait "$emulator" 2>/dev/null || true
    fi
    rm -rf "$work"
}
# A signal to this script ends Karsolin as a signal to Karsolin does: TERM
# closes its main window and the normal shutdown saves the settings. The
# script waits for that before the emulator goes, so the shutdown still has
# its controller. (Karsolin runs in the background so that the script can
# take signals while it runs; a foreground program would hold them back
# until it ended.)
stop() {
    trap '' INT TERM HUP
    if [ -n "$karsolin" ]; then
        kill -TERM "$karsolin" 2>/dev/null || true
        wait "$karsolin" 2>/dev/null || true
    fi
    exit "$1"
}
trap cleanup EXIT
trap 'stop 130' INT
trap 'stop 143' TERM
trap 'stop 129' HUP

"$bin/karsolin-controller-emulator" --link "$port" --control "$control" </dev/null >"$work/emulator.log" 2>&1 &
emulator=$!
# The emulator names its port once it is ready.
tries=0
until [ -s "$work/emulator.log" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 100 ] || ! kill -0 "$emulator" 2>/dev/null; then
        echo "The controller emulator did not start:" >&2
        cat "$work/emulator.log" >&2
        exit 1
    fi
    sleep 0.05
done
echo "Emulated controller on $port: an idling engine. Change it while Karsolin runs, for example:"
echo "  $bin/karsolin-controller-emulator --send $control 'engine point 3000 0.7'"
echo "  $bin/karsolin-controller-emulator --send $control 'get display'"
echo "  $bin/karsolin-controller-emulator --send $control help"

KARSOLIN_EXTRA_PORTS="$port${KARSOLIN_EXTRA_PORTS:+:$KARSOLIN_EXTRA_PORTS}" "$bin/karsolin" "$@" &
karsolin=$!
status=0
wait "$karsolin" || status=$?
karsolin=""
exit "$status"
