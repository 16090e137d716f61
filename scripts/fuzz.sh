#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 30).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-30}
"$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DKARSOLIN_FUZZ=ON -DKARSOLIN_WITH_QT=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target fuzz_targets
failed=""
for f in "$dir"/fuzz/*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    corpus="$root/tests/fuzz/corpus/$name"
    work="$dir/corpus-$name"
    artifacts="$dir/artifacts-$name"
    log="$dir/fuzz-$name.log"
    mkdir -p "$work" "$artifacts"
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    echo "fuzzing $name for ${seconds}s"
    # A crash, leak or time-out the fuzzer finds fails the run; its input is
    # kept in the artifacts folder.
    if "$f" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" >"$log" 2>&1; then
        tail -5 "$log"
    else
        tail -40 "$log"
        echo "$name FAILED; inputs in $artifacts" >&2
        failed="$failed $name"
    fi
done
if [ -n "$failed" ]; then
    echo "Fuzz targets that failed:$failed" >&2
    exit 1
fi
