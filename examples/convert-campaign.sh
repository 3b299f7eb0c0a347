#!/usr/bin/env bash
# Converts every recording (*.c10, *.ch10) under a directory with GNU parallel, each into
# a project of its own: OUT/<name>/<NAME>.PRJ with its archives, its log <NAME>.log and
# the run's JSON summary OUT/<name>/summary.json. GNU parallel's job log
# OUT/convert.joblog keeps every run's exit status; running the script again converts
# only what failed (--resume-failed) and skips what is done.
#
#   examples/convert-campaign.sh RECORDINGS_DIR OUT_DIR [JOBS]
#
# TESSEL_CLI names the converter (default: tessel-cli on PATH). Afterwards:
#   awk 'NR > 1 && $7 != 0' OUT/convert.joblog       # the runs that did not exit 0
#   grep -l '"status": "partial"' OUT/*/summary.json  # the partial conversions
# Paths with blanks are not supported here.
set -euo pipefail
in=${1:?RECORDINGS_DIR}
out=${2:?OUT_DIR}
jobs=${3:-$(nproc)}
cli=${TESSEL_CLI:-tessel-cli}
mkdir -p "$out"
find "$in" -type f \( -iname '*.c10' -o -iname '*.ch10' \) | sort |
  parallel --joblog "$out/convert.joblog" --resume-failed -j "$jobs" \
    "mkdir -p $out/{/.} && $cli convert {} --project $out/{/.}/ --json > $out/{/.}/summary.json"
