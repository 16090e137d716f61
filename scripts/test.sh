#!/bin/sh
# Sets up, builds and runs every test, under AddressSanitizer and
# UndefinedBehaviorSanitizer (one build catches both wrong results and memory
# faults; the build tree is build-address/).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
exec "$root/scripts/sanitize.sh" address
