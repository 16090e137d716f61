#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time
# (FUZZ_SECONDS, default 30), as many side by side as there are cores
# (FUZZ_JOBS).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir="$root/build-fuzz"
seconds=${FUZZ_SECONDS:-30}
"$root/scripts/install-deps.sh"
CC=clang CXX=clang++ cmake -S "$root" -B "$dir" -G Ninja -DKARSOLIN_FUZZ=ON -DKARSOLIN_WITH_QT=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target fuzz_targets
jobs=${FUZZ_JOBS:-$(nproc)}

# Runs one target; its result is the fuzzer's.
fuzz_one() {
    f=$1
    name=$(basename "$f")
    corpus="$root/tests/fuzz/corpus/$name"
    work="$dir/corpus-$name"
    artifacts="$dir/artifacts-$name"
    log="$dir/fuzz-$name.log"
    mkdir -p "$work" "$artifacts"
    [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
    # A crash, leak or time-out the fuzzer finds fails the run; its input is
    # kept in the artifacts folder.
    "$f" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" >"$log" 2>&1
}

# The targets run side by side, as many at a time as there are cores; each
# one's summary is printed when it ends.
rm -f "$dir"/fuzz-*.failed
running=0
for f in "$dir"/fuzz/*; do
    [ -x "$f" ] || continue
    name=$(basename "$f")
    echo "fuzzing $name for ${seconds}s"
    (
        if fuzz_one "$f"; then
            tail -5 "$dir/fuzz-$name.log"
        else
            tail -40 "$dir/fuzz-$name.log"
            echo "$name FAILED; inputs in $dir/artifacts-$name" >&2
            touch "$dir/fuzz-$name.failed"
        fi
    ) &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
done
wait
failed=""
for m in "$dir"/fuzz-*.failed; do
    [ -e "$m" ] || continue
    name=$(basename "$m" .failed)
    failed="$failed ${name#fuzz-}"
done
if [ -n "$failed" ]; then
    echo "Fuzz targets that failed:$failed" >&2
    exit 1
fi
