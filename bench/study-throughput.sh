#!/usr/bin/env bash
# Experiments per second of gep-study with one and with two workers, against gep --seed run
# once per seed, on the same seeds. Needs hyperfine (Debian package hyperfine) and a build.
#   bench/study-throughput.sh [COUNT] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-20} runs=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
gep=$PWD/build/gep study=$PWD/build/gep-study
hyperfine --style basic --runs "$runs" --export-json "$work/times.json" \
  --command-name "gep --seed, one per seed" \
  "cd $work && for s in \$(seq 1 $count); do printf 'r.txt y\\n' | $gep --seed \$s > /dev/null; rm -f r.txt; done" \
  --command-name "gep-study --jobs 1" "$study --seeds 1:$count --jobs 1 --quiet > /dev/null" \
  --command-name "gep-study --jobs 2" "$study --seeds 1:$count --jobs 2 --quiet > /dev/null" > /dev/null
python3 - "$work/times.json" "$count" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
count = int(sys.argv[2])
rates = {r["command"]: count / r["median"] for r in results}
for command, rate in rates.items():
    print(f"{command:28} {rate:6.2f} experiments/s  ({1000 / rate:6.1f} ms each)")
one, two = rates["gep-study --jobs 1"], rates["gep-study --jobs 2"]
print(f"--jobs 1 against gep --seed: {rates['gep --seed, one per seed'] / one:.3f} of the time")
print(f"--jobs 2 against --jobs 1: {two / one:.2f} times the experiments per second")
PY
