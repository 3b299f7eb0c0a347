#!/usr/bin/env bash
# A Slurm array job converting one recording per task, each into a project of its own:
# OUT/<name>/<NAME>.PRJ with its archives, its log and summary.json. LIST holds one
# recording path a line.
#
#   sbatch --array=1-$(wc -l < LIST)%16 examples/slurm-convert.sbatch LIST OUT
#
# The task's exit status is tessel-cli's (0 complete, 1 failed or nothing converted,
# 2 refused input, 3 partial, 128+n stopped by signal n). Afterwards:
#   sacct -j JOBID --format=JobID,State,ExitCode   # the tasks that did not exit 0
#   grep -l '"status": "partial"' OUT/*/summary.json
#SBATCH --job-name=tessel-convert
#SBATCH --cpus-per-task=1
#SBATCH --output=tessel-convert-%A_%a.out
set -uo pipefail
list=${1:?LIST}
out=${2:?OUT}
recording=$(sed -n "${SLURM_ARRAY_TASK_ID:?}p" "$list")
name=$(basename "${recording%.*}")
mkdir -p "$out/$name"
"${TESSEL_CLI:-tessel-cli}" convert "$recording" --project "$out/$name/" --json \
  > "$out/$name/summary.json"
