#!/bin/sh
# Sets up, builds and starts Karsolin.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/bin/karsolin" "$@"
