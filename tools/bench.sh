#!/usr/bin/env bash
# Conversion speed, end to end: builds the benchmarks and runs them on generated
# recordings kept in build/bench-data (1 GB by default; `tools/bench.sh 1000 4000` also
# checks that time grows linearly and memory does not). Prints, per size, the times to
# read, copy and convert the file, MB/s of recording, Gbit/s of PCM synchronised, the
# ratios, the never-locking cost and peak memory; then the conversion dialog's overhead
# and the frame synchroniser's speed against its step-by-step reference, and the time
# and bytes read of a 10-second window of a 4 GB recording with index packets.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target conversion_bench frame_sync_bench window_bench tessel-cli
sizes=$(IFS=,; echo "${*:-1000}")
build/dev/bench/conversion_bench --sizes "$sizes" --runs 2
first=${sizes%%,*}
if cmake --build --preset dev -j "$(nproc)" --target gui_conversion_bench 2>/dev/null; then
  QT_QPA_PLATFORM=offscreen build/dev/gui/gui_conversion_bench \
    "build/bench-data/bench-${first}MB.c10" --runs 2 2>/dev/null
fi
build/dev/bench/frame_sync_bench --benchmark_min_time=0.5
# A 10-second window of a 4 GB recording with index packets: under a second.
build/dev/bench/window_bench --size 4000
