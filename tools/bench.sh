#!/usr/bin/env bash
# Conversion speed, end to end: builds the benchmarks and runs them on generated
# recordings kept in tmpfs, $TESSEL_BENCH_DIR (default /dev/shm/tessel-bench; remove it
# when done), 1 GB by default (`tools/bench.sh 1000 4000` also checks that time grows
# linearly and memory does not). Rows: 4 streams of 10 Mbit/s, 1 stream of 20 Mbit/s, 8
# streams of 5 Mbit/s ($TESSEL_BENCH_ROWS). Prints, per row and size, the times to read,
# copy and convert the file (a thread per core, and one thread), MB/s of recording,
# Gbit/s of PCM synchronised, the ratios, the never-locking cost and peak memory; then
# the conversion dialog's overhead and the frame synchroniser's speed against its
# step-by-step reference; then the time and bytes read of a 10-second
# window of a 4 GB recording with index packets.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target conversion_bench frame_sync_bench window_bench tessel-cli
sizes=$(IFS=,; echo "${*:-1000}")
dir=${TESSEL_BENCH_DIR:-/dev/shm/tessel-bench}
rows=${TESSEL_BENCH_ROWS:-4x10,1x20,8x5}
build/dev/bench/conversion_bench --sizes "$sizes" --rows "$rows" --dir "$dir" --runs 3
first=${sizes%%,*}
first_row=${rows%%,*}
if cmake --build --preset dev -j "$(nproc)" --target gui_conversion_bench 2>/dev/null; then
  QT_QPA_PLATFORM=offscreen build/dev/gui/gui_conversion_bench \
    "$dir/bench-${first}MB-${first_row}.c10" --runs 2 2>/dev/null
fi
build/dev/bench/frame_sync_bench --benchmark_min_time=0.5
# A 10-second window of a 4 GB recording with index packets: under a second.
build/dev/bench/window_bench --size 4000
