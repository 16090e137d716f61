#!/bin/sh
# Sets up, builds and starts Karsolin, connected to an emulated controller on
# a pseudo-terminal: an installed controller on an idling engine, so that live
# values show at once. While Karsolin runs, the emulator takes commands (see
# what this prints). With KARSOLIN_NO_EMULATOR set (to anything) it starts on
# the machine's own serial ports instead.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
bin="$root/build/bin"

if [ -n "${KARSOLIN_NO_EMULATOR:-}" ]; then
    exec "$bin/karsolin" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/karsolin-run.XXXXXX")
port="$work/controller"
control="$work/control"
emulator=""
cleanup() {
    if [ -n "$emulator" ]; then
        kill "$emulator" 2>/dev/null || true
        wait "$emulator" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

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

KARSOLIN_EXTRA_PORTS="$port${KARSOLIN_EXTRA_PORTS:+:$KARSOLIN_EXTRA_PORTS}" "$bin/karsolin" "$@"
