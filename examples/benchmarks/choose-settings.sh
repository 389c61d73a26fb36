#!/usr/bin/env bash
# The ablation the suite's search was chosen by, on seeds apart from the table's (1001 on; the
# table uses 1 to 100): each ingredient of the suite's search alone over the earlier search, the
# suite's search itself, and the suite's search with the best kept at restarts, each on every
# problem named, within 2,000,000 evaluations a run.
#
#   examples/benchmarks/choose-settings.sh OUT [RUNS] [PROBLEMS...]
#     defaults: 20 runs; nguyen-1 to nguyen-12
# The searches (names of OUT's folders):
#   earlier      population 250 x 8000 generations, roulette wheel, no restart
#   small        the earlier, population 50 x 40000 generations
#   tournament   the earlier, tournaments of 4
#   restarts     the earlier, a fresh population after 100 generations without progress
#   suite        all three: the problem files' own settings
#   suite-kept   the suite's, the best kept at restarts
# SEARCHES names the ones to run (default: all, in that order). Each is a suite run by
# run-suite.sh into OUT/NAME (resumed when run again); OUT/ablation.md holds every search's
# recovered runs per problem with the 95% Wilson interval, and the average. Status: 0 done,
# 2 OUT cannot be made, 64 bad usage (OUT a file, or inside examples/, an unknown search), 69
# gep-study missing, or a failing run-suite.sh's own status.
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
[ "${#problems[@]}" -gt 0 ] || problems=(nguyen-1 nguyen-2 nguyen-3 nguyen-4 nguyen-5 nguyen-6
    nguyen-7 nguyen-8 nguyen-9 nguyen-10 nguyen-11 nguyen-12)
[[ $runs =~ ^[0-9]+$ ]] && [ "$((10#$runs))" -ge 1 ] || fail 64 "RUNS must be a whole number from 1 (got '$runs')"
runs=$((10#$runs))
for problem in "${problems[@]}"; do
    [ -f "$problems_dir/$problem.toml" ] || fail 64 "no such problem '$problem' (no $problems_dir/$problem.toml)"
done
searches=(${SEARCHES:-earlier small tournament restarts suite suite-kept})
for search in "${searches[@]}"; do
    case $search in
        earlier | small | tournament | restarts | suite | suite-kept) ;;
        *) fail 64 "unknown search '$search' in SEARCHES" ;;
    esac
done
[ -x "$study" ] || fail 69 "gep-study not found at $study (build it, or name it in GEP_STUDY)"
# OUT is checked before anything is made: a refused folder is never created.
[ ! -e "$out" ] || [ -d "$out" ] || fail 64 "$out: not a folder"
out=$(realpath -m -- "$out")
case $out/ in "$(cd "$here/.." && pwd -P)"/*) fail 64 "$out: an output folder inside examples/, which holds the inputs" ;; esac
case "$(cd "$here/.." && pwd -P)"/ in "$out"/*) fail 64 "$out: an output folder that holds examples/" ;; esac
mkdir -p -- "$out" 2> /dev/null || fail 2 "$out: cannot be made"

# The operators at the usual rates for population N and chromosomes of 3 genes of head 6.
shape() {
    local n=$1 length=39
    printf '%s\n' --set "population=$n" --set "generations=$((2000000 / n))" \
        --set "mutation_points=$((n * length * 44 / 1000))" --set "ris_count=$((n / 10))" \
        --set "is_count=$((n / 10))" --set "gene_transposition_count=$((n / 10))" \
        --set "inversion_count=$((n / 10))" --set "one_point_pairs=$((n * 3 / 20))" \
        --set "two_point_pairs=$((n * 3 / 20))" --set "gene_recombination_pairs=$((n / 20))"
}
# A search's settings over the problem files (which hold the suite's).
settings() {
    local plain=(--set tournament_size=0 --set restart_after=0 --set restart_keeps_best=true)
    case $1 in
        earlier) shape 250 && printf '%s\n' "${plain[@]}" ;;
        small) shape 50 && printf '%s\n' "${plain[@]}" ;;
        tournament) shape 250 && printf '%s\n' --set tournament_size=4 --set restart_after=0 ;;
        restarts) shape 250 && printf '%s\n' --set tournament_size=0 ;;
        suite) ;;
        suite-kept) printf '%s\n' --set restart_keeps_best=true ;;
    esac
}

list=$(IFS=,; echo "${problems[*]}")
for search in "${searches[@]}"; do
    mapfile -t extra < <(settings "$search")
    echo "== $search" >&2
    status=0
    "$here/run-suite.sh" --runs "$runs" --first-seed 1001 --jobs 2 --problems "$list" \
        ${extra[@]+"${extra[@]}"} "$out/$search" > /dev/null || status=$?
    [ "$status" -eq 0 ] || fail "$status" "$search: run-suite.sh ended with status $status"
done

# One table: a row per problem, a column per search (recovered runs and their interval).
{
    printf '| Problem |'
    printf ' %s |' "${searches[@]}"
    printf '\n|---|'
    printf -- '---|%.0s' "${searches[@]}"
    printf '\n'
    for problem in "${problems[@]}" average; do
        printf '| %s |' "$problem"
        for search in "${searches[@]}"; do
            awk -F, -v problem="$problem" '
                NR > 1 { n++; share += $5 }
                NR > 1 && $1 == problem { printf " %d/%d (%.2f .. %.2f) |", $4, $2, $6, $7 }
                END { if (problem == "average") printf " %.1f%% |", 100 * share / n }
            ' "$out/$search/table.csv"
        done
        printf '\n'
    done
} > "$out/ablation.md.partial" && mv -f -- "$out/ablation.md.partial" "$out/ablation.md" ||
    fail 2 "$out/ablation.md: cannot be written"
cat "$out/ablation.md"
