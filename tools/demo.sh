#!/usr/bin/env bash
# The main job, end to end: installs the build dependencies, builds tessel-cli, generates
# a recording (three PCM streams, one with subframes and noise bursts, one trailing its
# sync pattern; one MPEG-2 video stream), converts every stream and shows what was
# written. Everything goes to build/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-deps.sh
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$(nproc)" --target tessel-cli
cli="$PWD/build/dev/cli/tessel-cli"

demo=build/demo
rm -rf "$demo"
mkdir -p "$demo/project"
cd "$demo"

echo "=== Generating a recording"
"$cli" synth flight.c10 --duration 20 --streams 3 --bitrate 2000000 --video 1 \
  --bit-offset 5 --start 123:12:34:56 \
  --stream 2:subframes=16,noise=2,wordlen=12,words=100 \
  --stream 3:rate=500000,words=64,sync=trail

echo
echo "=== What the recording holds"
"$cli" info flight.c10 | head -30

echo
echo "=== Converting (stream 3's pattern trails its minor frame)"
"$cli" convert flight.c10 --project project/flight.prj --set 3:fsp-position=TRAILS

echo
echo "=== Files written"
ls -l project

echo
echo "=== The first archive, read back"
"$cli" ark project/FLIGHT_STREAM_1.ARK --frames 3 | tail -8
