#!/usr/bin/env bash
# One shard of a study per Slurm array task; each task writes its own CSV, shard-TASK.csv, in
# the folder it was submitted from. Submit from a folder every node sees, e.g.
#   FIRST=1 COUNT=1000000 sbatch --array=0-99 --cpus-per-task=8 cluster/slurm-study.sbatch
# then merge:  gep-study summarize shard-*.csv --summary study.json --plot study.svg
# A task that was stopped resumes its shard when it runs again (scontrol requeue, or resubmit
# with --array=TASK): the CSV keeps every complete experiment.
#SBATCH --job-name=gep-study
#SBATCH --output=gep-study-%A_%a.log
set -euo pipefail
: "${FIRST:?set FIRST, the first seed}" "${COUNT:?set COUNT, the number of seeds}"
here=${SLURM_SUBMIT_DIR:-$PWD}
task=$((SLURM_ARRAY_TASK_ID - SLURM_ARRAY_TASK_MIN))
range=$("$here/cluster/shards" "$FIRST" "$COUNT" "$SLURM_ARRAY_TASK_COUNT" | sed -n "$((task + 1))p")
[ -n "$range" ] || { echo "task $task has no seeds" >&2; exit 0; }
exec "${GEP_STUDY:-gep-study}" --seeds "$range" --jobs "${SLURM_CPUS_PER_TASK:-1}" --quiet \
  --out "$here/shard-$task.csv"
