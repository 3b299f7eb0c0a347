#!/usr/bin/env bash
# Before/after comparison of everything tessel-cli writes.
#
#   tools/compare-outputs.sh [--base REV] [--new CLI] [--out DIR] [--keep]
#
# Builds tessel-cli at REV (default: HEAD, i.e. the last commit) in its own work tree,
# takes the new tessel-cli from --new (default: this tree's build/dev, built when
# missing), and runs both on the same inputs: the demo recording, the sample recordings
# beside the checkout and a set of generated recordings covering the PCM layouts, word
# lengths, subframes, noise, trailing patterns, video and raw streams. Every file each
# conversion writes (the logs with their clock times, dates and measured rates masked,
# so that the same lines in the same order are checked), the JSON summary without its
# timing fields, `info` (text, JSON and the Tessel.Log of `info --dump`), `ark` of each
# archive (text and JSON) and the error output of a few failing commands are compared.
# The generated inputs are made by both binaries and compared too; conversions run on
# the base's inputs so that both converters see the same bytes.
#
# Prints one line per case (same / DIFFERENT: what) and exits 1 when anything differs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

base_rev=HEAD
new_cli=""
out=""
keep=0
while (($#)); do
  case "$1" in
    --base) base_rev=$2; shift 2 ;;
    --new) new_cli=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,17p' "$0"; exit 0 ;;
    *) echo "compare-outputs: unknown argument: $1" >&2; exit 2 ;;
  esac
done
out=${out:-$root/build/compare}
recordings=${TESSEL_RECORDINGS_DIR:-$root/../shared/recordings}

build_cli() {  # source dir, build dir
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_BUILD_GUI=OFF \
    -DTESSEL_BUILD_TESTS=OFF -DTESSEL_BUILD_BENCH=OFF >/dev/null
  cmake --build "$2" --target tessel-cli -j "$(nproc)" >/dev/null
}

# The base tessel-cli, built from a detached work tree of REV.
base_sha=$(git rev-parse --verify "$base_rev^{commit}")
base_src=$out/base-src
if [[ ! -d $base_src ]] || [[ $(git -C "$base_src" rev-parse HEAD 2>/dev/null) != "$base_sha" ]]; then
  git worktree remove --force "$base_src" 2>/dev/null || rm -rf "$base_src"
  git worktree prune
  git worktree add --detach "$base_src" "$base_sha" >/dev/null 2>&1
fi
echo "base: $(git log -1 --format='%h %s' "$base_sha")"
build_cli "$base_src" "$out/base-build"
base_cli=$out/base-build/cli/tessel-cli
if [[ -z $new_cli ]]; then
  cmake --preset dev >/dev/null
  cmake --build --preset dev --target tessel-cli -j "$(nproc)" >/dev/null
  new_cli=$root/build/dev/cli/tessel-cli
fi
echo "new:  $new_cli"

work=$out/work
rm -rf "$work" "$out/base" "$out/new"
mkdir -p "$work" "$out/base" "$out/new"
failures=0

# The JSON summary without the fields that measure the machine, not the conversion.
strip_timing() {
  grep -vE '"(elapsed_seconds|rate_bps|seconds|mbit_per_second|mb_per_second)"' || true
}

# A log with what the clock and the machine's speed put in it masked.
mask_log() {
  sed -E -e 's/^(-?[0-9]+  )[0-9]{3}:[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}  /\1DDD:HH:MM:SS.SSSSSS  /' \
    -e 's/[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/YYYY-MM-DD HH:MM:SS/g' \
    -e 's/(CONVERTION AT +)[0-9]+( BPS)/\1N\2/' -e 's/(Converted File @ +)[0-9.]+( MBbs)/\1N\2/'
}

# run_case NAME "SYNTH ARGS" "CONVERT ARGS" [RECORDING]
# With RECORDING set, that file is converted and SYNTH ARGS are ignored.
run_case() {
  local name=$1 synth_args=$2 convert_args=$3 recording=${4:-}
  local dir=$work/$name notes=()
  mkdir -p "$dir"
  if [[ -z $recording ]]; then
    # shellcheck disable=SC2086
    (cd "$dir" && "$base_cli" synth rec.c10 $synth_args >/dev/null 2>&1 &&
      "$new_cli" synth rec-new.c10 $synth_args >/dev/null 2>&1) ||
      notes+=("synth failed")
    if [[ -f $dir/rec.c10 && -f $dir/rec-new.c10 ]] && ! cmp -s "$dir/rec.c10" "$dir/rec-new.c10"; then
      notes+=("generated recording differs")
    fi
    recording=$dir/rec.c10
  fi
  for side in base new; do
    local cli=$base_cli
    [[ $side == new ]] && cli=$new_cli
    rm -rf "$dir/p"
    mkdir -p "$dir/p"
    local status=0
    # shellcheck disable=SC2086
    (cd "$dir" && "$cli" convert "$recording" --project p/rec.prj --json $convert_args \
      >json.out 2>stderr.out) || status=$?
    (cd "$dir" && "$cli" info "$recording" >info.txt 2>&1 || true)
    (cd "$dir" && "$cli" info "$recording" --json 2>/dev/null | strip_timing >info.json || true)
    # Each archive read back by "ark", as text and as JSON with its first frames.
    local ark
    for ark in "$dir"/p/*.ARK; do
      [[ -f $ark ]] || continue
      ark=p/$(basename "$ark")
      (cd "$dir" && "$cli" ark "$ark" --frames 40 >"$ark.ark.txt" 2>&1 || true)
      (cd "$dir" && "$cli" ark "$ark" --frames 40 --json >"$ark.ark.json" 2>/dev/null || true)
    done
    rm -f "$dir/Tessel.Log"
    (cd "$dir" && "$cli" info "$recording" --dump >/dev/null 2>&1 || true)
    strip_timing <"$dir/json.out" >"$dir/p/summary.json"
    echo "$status" >"$dir/p/exit-status"
    mv "$dir/info.txt" "$dir/info.json" "$dir/p/"
    if [[ -f $dir/Tessel.Log ]]; then mv "$dir/Tessel.Log" "$dir/p/info-dump.Log"; fi
    find "$dir/p" -iname '*.log' | while read -r log; do
      mask_log <"$log" >"$log.masked" && mv "$log.masked" "$log"
    done
    mv "$dir/p" "$out/$side/$name"
    rm -f "$dir/json.out" "$dir/stderr.out" "$dir"/Tessel.Log "$dir"/*.log
  done
  local diffs
  diffs=$(diff -rq "$out/base/$name" "$out/new/$name" 2>&1 |
    sed -e "s|$out/base/$name/||g" -e "s|$out/new/$name/||g" || true)
  [[ -n $diffs ]] && notes+=("$(echo "$diffs" | tr '\n' ';' | sed 's/;$//')")
  if ((${#notes[@]})); then
    printf '%-28s DIFFERENT: %s\n' "$name" "$(IFS='|'; echo "${notes[*]}")"
    failures=$((failures + 1))
  else
    printf '%-28s same (%s files)\n' "$name" "$(find "$out/new/$name" -type f | wc -l)"
  fi
}

# The demo recording, converted as tools/demo.sh does.
run_case demo "--duration 20 --streams 3 --bitrate 2000000 --video 1 --bit-offset 5 \
  --start 123:12:34:56 --stream 2:subframes=16,noise=2,wordlen=12,words=100 \
  --stream 3:rate=500000,words=64,sync=trail" "--set 3:fsp-position=TRAILS"

# The sample recordings from real recorders.
for f in "$recordings"/*.c10; do
  [[ -f $f ]] && run_case "sample-$(basename "$f" .c10)" "" "" "$f"
done

# A run that fails: its JSON error object.
run_failure() {  # NAME ARGS...
  local name=$1 side cli status
  shift
  for side in base new; do
    cli=$base_cli
    [[ $side == new ]] && cli=$new_cli
    mkdir -p "$out/$side/$name"
    status=0
    (cd "$work" && "$cli" "$@" >"$out/$side/$name/stdout" 2>"$out/$side/$name/stderr") ||
      status=$?
    echo "$status" >"$out/$side/$name/exit-status"
  done
  if diff -rq "$out/base/$name" "$out/new/$name" >/dev/null; then
    printf '%-28s same (3 files)\n' "$name"
  else
    printf '%-28s DIFFERENT: %s\n' "$name" "$(diff -rq "$out/base/$name" "$out/new/$name" |
      sed -e "s|$out/base/$name/||g" -e "s|$out/new/$name/||g" | tr '\n' ';')"
    failures=$((failures + 1))
  fi
}
printf 'not a recording\n' >"$work/not-a-recording.c10"
run_failure error-convert convert not-a-recording.c10 --project missing-dir/x.prj --json
run_failure error-info info no-such-file.c10 --json
run_failure error-ark ark not-a-recording.c10 --json
run_failure error-usage convert --json

# Generated layouts.
run_case throughput-16 "--duration 3 --streams 2 --bit-offset 3" ""
run_case throughput-12-noise "--duration 3 --wordlen 12 --words 100 --subframes 16 --noise 3" ""
run_case throughput-10 "--duration 3 --wordlen 10 --words 90" ""
run_case throughput-8-odd "--duration 3 --wordlen 8 --words 25 --pattern FE6B28" ""
run_case throughput-trailing "--duration 3 --trailing --bit-offset 7" "--set 1:fsp-position=TRAILS"
run_case throughput-pattern24 "--duration 3 --pattern FE6B28 --pattern-length 24" ""
run_case packed-16 "--duration 3 --packing packed" ""
run_case packed-12-align32 "--duration 3 --packing packed --align32 --wordlen 12 --words 50" ""
run_case unpacked-16 "--duration 3 --packing unpacked" ""
run_case unpacked-16-align32 "--duration 3 --packing unpacked --align32 --words 33" ""
run_case video-only "--duration 3 --streams 0 --video 2" ""
run_case raw-stream "--duration 2" "--set 1:fsp-position=NONE"
run_case settings "--duration 3 --streams 2 --subframes 8" \
  "--set 1:frames-per-interrupt=7 --set 2:gmode=YES --set 2:frames-per-interrupt=3"
run_case high-rate "--duration 2 --bitrate 10000000 --words 64 --subframes 16 --noise 5" ""

if ((keep == 0)); then rm -rf "$work"; fi
if ((failures)); then
  echo "$failures case(s) differ; outputs in $out/base and $out/new"
  exit 1
fi
echo "every case is byte-identical"
