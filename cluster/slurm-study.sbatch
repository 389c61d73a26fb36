#!/usr/bin/env bash
# One shard of a study per Slurm array task. The task id is the shard number: task K of SHARDS
# runs its share of the seeds FIRST .. FIRST+COUNT-1 (the first COUNT mod SHARDS shards one seed
# more, as cluster/shards prints them) into shard-K.csv, in the folder sbatch was run from, which
# every node must see. From that folder:
#   SHARDS=100 FIRST=1 COUNT=1000000 sbatch --array=0-99 --cpus-per-task=8 \
#     PROJECT/cluster/slurm-study.sbatch [--experiment FILE]
# then merge:  gep-study summarize shard-*.csv --summary study.json --plot study.svg
# Arguments after the script's name go to gep-study. When the first is `sweep`, the job is a
# sweep: each of its points split into SHARDS shards, task T runs point T / SHARDS, shard
# T % SHARDS, into shard-K/ (one CSV per point), so the array is 0 to points x SHARDS - 1:
#   SHARDS=4 FIRST=1 COUNT=1000 sbatch --array=0-11 PROJECT/cluster/slurm-study.sbatch \
#     sweep --experiment base.toml --vary mutation_points=0,60,120
# then merge:  gep-study sweep summarize shard-*/ --summary sweep.json
# The shard depends on the task id and SHARDS only, never on which tasks were submitted: to rerun
# failed task 7, submit again from the same folder with the same SHARDS, FIRST, COUNT and
# arguments and --array=7. It resumes its CSV, which keeps every complete experiment (so does
# scontrol requeue). gep-study is $GEP_STUDY if set, else found on PATH. Its --jobs is the
# task's --cpus-per-task (1 without it) unless the arguments give their own --jobs, which wins.
#SBATCH --job-name=gep-study
#SBATCH --output=gep-study-%A_%a.log
set -euo pipefail
# Slurm runs a copy of this file from its spool folder, under another name and with no project
# at hand: hence the fixed name in messages and no other project file used.
fail() {
  echo "slurm-study.sbatch: $2" >&2
  exit "$1"
}

# Sets the variable named $1 to its value read as a decimal number, at most 4294967295; checked
# as cluster/shards checks its arguments: listed digits, leading zeros dropped, the length before
# any arithmetic.
read_number() {
  [ -n "${!1+set}" ] || fail 64 "$1 is not set; e.g. SHARDS=100 FIRST=1 COUNT=1000000 sbatch ..."
  local digits=${!1}
  [[ $digits =~ ^[0123456789]+$ ]] || fail 64 "$1 '${!1}' is not a whole number in decimal digits"
  digits=${digits#"${digits%%[!0]*}"}
  if [ ${#digits} -gt 10 ] || [ $((10#${digits:-0})) -gt 4294967295 ]; then
    fail 64 "$1 ${!1} is beyond 4294967295"
  fi
  printf -v "$1" %d $((10#${digits:-0}))
}
read_number SHARDS
read_number FIRST
read_number COUNT
[ "$SHARDS" -ge 1 ] || fail 64 "SHARDS must be at least 1"
[ "$COUNT" -ge "$SHARDS" ] ||
  fail 64 "COUNT $COUNT is less than SHARDS $SHARDS: a shard would be empty"
last=$((FIRST + COUNT - 1))
[ "$last" -le 4294967295 ] ||
  fail 64 "the last seed, FIRST+COUNT-1 = $last, is beyond 4294967295"

if [ -n "${GEP_STUDY-}" ]; then
  study=$(type -P -- "$GEP_STUDY") || fail 69 "GEP_STUDY '$GEP_STUDY' is not an executable program"
else
  study=$(type -P gep-study) || fail 69 "gep-study is not on PATH; put it there or set GEP_STUDY"
fi

# A sweep's points come from gep-study itself, one line each, so that the array's extent is the
# grid's; gep-study has said why when it cannot list them.
sweep=0 tasks=$SHARDS
if [ "${1-}" = sweep ]; then
  sweep=1
  shift
  listing=$("$study" sweep "$@" --list-points) || exit
  mapfile -t listing <<< "$listing"
  points=0
  for line in "${listing[@]}"; do
    [ -z "$line" ] || points=$((points + 1))
  done
  [ "$points" -ge 1 ] || fail 65 "gep-study sweep --list-points listed no point"
  tasks=$((points * SHARDS))
fi

[ -n "${SLURM_ARRAY_TASK_ID+set}" ] ||
  fail 64 "not an array task; submit with --array=0-$((tasks - 1))"
read_number SLURM_ARRAY_TASK_ID
task=$SLURM_ARRAY_TASK_ID
if [ "$sweep" -eq 1 ]; then
  [ "$task" -lt "$tasks" ] || fail 64 "array task $task is beyond the $points points of the\
 sweep in SHARDS=$SHARDS shards each, whose tasks are 0 to $((tasks - 1))"
  point=$((task / SHARDS)) shard=$((task % SHARDS))
else
  [ "$task" -lt "$SHARDS" ] || fail 64 \
    "array task $task is not a shard of SHARDS=$SHARDS, whose tasks are 0 to $((SHARDS - 1))"
  shard=$task
fi

# The same formula as cluster/shards, which the nodes may not see.
size=$((COUNT / SHARDS)) longer=$((COUNT % SHARDS))
start=$((FIRST + shard * size + (shard < longer ? shard : longer)))
size=$((size + (shard < longer)))

# gep-study takes --jobs once: the user's, when given, stands instead of the task's CPUs.
jobs=(--jobs "${SLURM_CPUS_PER_TASK:-1}")
for argument; do
  case $argument in --jobs | --jobs=*) jobs=() ;; esac
done

out=${SLURM_SUBMIT_DIR:-$PWD}/shard-$shard
if [ "$sweep" -eq 1 ]; then
  exec "$study" sweep "$@" --point "$point" --seeds "$start:$size" \
    ${jobs[@]+"${jobs[@]}"} --quiet --out "$out"
fi
exec "$study" "$@" --seeds "$start:$size" ${jobs[@]+"${jobs[@]}"} --quiet --out "$out.csv"
