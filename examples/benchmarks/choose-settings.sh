#!/usr/bin/env bash
# The sweep the suite's settings were chosen by, on seeds apart from the table's (1001 on;
# the table uses 1 to 100). Each setting is tried on every problem named, with the operators'
# counts kept at the same rates of the population and chromosome, within 2,000,000 evaluations.
#
#   examples/benchmarks/choose-settings.sh OUT [RUNS] [PROBLEMS...]
#     defaults: 20 runs; nguyen-1 nguyen-5 nguyen-7 nguyen-9
# ERRORS names the error measures to try (default: "relative absolute").
# Prints one line per setting and problem: population, head, genes, error, problem, solved runs.
# Status: 0 done, 2 OUT cannot be made, 64 bad usage (OUT a file, or inside examples/), 69
# gep-study missing, or a failing gep-study's own status.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
study=${GEP_STUDY:-$here/../../build/gep-study}
# The problems' files; another folder of them may be named in BENCHMARKS_DIR.
problems_dir=${BENCHMARKS_DIR:-$here}
fail() {
    local status=$1
    shift
    echo "choose-settings.sh: $*" >&2
    exit "$status"
}
[ $# -ge 1 ] && [ -n "$1" ] || fail 64 "usage: choose-settings.sh OUT [RUNS] [PROBLEMS...]"
out=$1
runs=${2:-20}
shift $(($# >= 2 ? 2 : 1))
problems=("$@")
[ "${#problems[@]}" -gt 0 ] || problems=(nguyen-1 nguyen-5 nguyen-7 nguyen-9)
[[ $runs =~ ^[0-9]+$ ]] && [ "$((10#$runs))" -ge 1 ] || fail 64 "RUNS must be a whole number from 1 (got '$runs')"
for problem in "${problems[@]}"; do
    [ -f "$problems_dir/$problem.toml" ] || fail 64 "no such problem '$problem' (no $problems_dir/$problem.toml)"
done
[ -x "$study" ] || fail 69 "gep-study not found at $study (build it, or name it in GEP_STUDY)"
# OUT is checked before anything is made: a refused folder is never created.
[ ! -e "$out" ] || [ -d "$out" ] || fail 64 "$out: not a folder"
out=$(realpath -m -- "$out")
case $out/ in "$(cd "$here/.." && pwd -P)"/*) fail 64 "$out: an output folder inside examples/, which holds the inputs" ;; esac
case "$(cd "$here/.." && pwd -P)"/ in "$out"/*) fail 64 "$out: an output folder that holds examples/" ;; esac
mkdir -p -- "$out" 2> /dev/null || fail 2 "$out: cannot be created"

# The settings over a problem's file: population N, head h, genes K, error E.
settings() {
    local n=$1 h=$2 k=$3 e=$4
    local length=$((k * (2 * h + 1)))
    printf '%s\n' --set "population=$n" --set "generations=$((2000000 / n))" --set "head=$h" \
        --set "genes=$k" --set "error=\"$e\"" \
        --set "mutation_points=$((n * length * 44 / 1000))" --set "ris_count=$((n / 10))" \
        --set "is_count=$((n / 10))" --set "gene_transposition_count=$((n / 10))" \
        --set "inversion_count=$((n / 10))" --set "one_point_pairs=$((n * 3 / 20))" \
        --set "two_point_pairs=$((n * 3 / 20))" --set "gene_recombination_pairs=$((n / 20))"
}

for n in 250 1000; do
    for h in 6 10; do
        for k in 3 5; do
            for e in ${ERRORS:-relative absolute}; do
                for problem in "${problems[@]}"; do
                    name="$problem-N$n-h$h-K$k-$e"
                    mapfile -t extra < <(settings "$n" "$h" "$k" "$e")
                    "$study" --experiment "$problems_dir/$problem.toml" "${extra[@]}" \
                        --seeds "1001:$runs" --jobs 2 --quiet --out "$out/$name.csv" > /dev/null
                    solved=$(grep -c '^[0-9]*,[0-9]*,[0-9]' "$out/$name.csv" || true)
                    echo "$n $h $k $e $problem $solved"
                done
            done
        done
    done
done
