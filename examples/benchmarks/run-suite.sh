#!/usr/bin/env bash
# Runs the benchmark suite and tables its exact recoveries.
#
#   examples/benchmarks/run-suite.sh [OPTIONS] [--] OUT
#     --runs N          runs per problem (default 100): seeds FIRST to FIRST+N-1, one run each
#     --first-seed S    the first seed (default 1)
#     --jobs N          gep-study's worker threads (default 2)
#     --problems LIST   the problems, by file name without .toml, separated by spaces or commas
#                       (default: nguyen-1 to nguyen-12; a problem named twice counts once)
#     --set KEY=VALUE   a setting over every problem's file (repeatable; for quick slices)
#
# For each problem, OUT/NAME.csv holds its runs and OUT/NAME.solutions.txt the verdicts of
# `gep-study solutions`; then OUT/table.md, OUT/table.csv and OUT/recovery.svg. A stopped suite
# resumes when the same command runs again: finished problems are kept (OUT/NAME.done), an
# unfinished study goes on from its CSV. OUT/suite.txt records the runs, first seed and settings,
# and OUT/NAME.inputs each problem's files: a command that differs from them is refused, as is a
# problem whose files changed. gep-study is build/gep-study unless GEP_STUDY names another;
# gnuplot draws the plot.
#
# Status: 0 done, 64 bad usage (also an OUT that holds another suite), 65 a problem file that is
# refused, 69 gep-study or gnuplot missing, 75 another suite is writing into OUT, 2 an output that
# cannot be written, 130 interrupted (INT or TERM).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
study=${GEP_STUDY:-$here/../../build/gep-study}
# The problems' files; another folder of them may be named in BENCHMARKS_DIR.
problems_dir=${BENCHMARKS_DIR:-$here}

fail() {
    local status=$1
    shift
    echo "run-suite.sh: $*" >&2
    exit "$status"
}

runs=100
first_seed=1
jobs=2
problems="nguyen-1 nguyen-2 nguyen-3 nguyen-4 nguyen-5 nguyen-6 nguyen-7 nguyen-8 nguyen-9"
problems+=" nguyen-10 nguyen-11 nguyen-12"
sets=()
out=""
whole_number='^[0-9]+$'
while [ $# -gt 0 ]; do
    case $1 in
        --runs | --first-seed | --jobs | --problems | --set)
            [ $# -ge 2 ] || fail 64 "$1 needs a value"
            case $1 in
                --runs) runs=$2 ;;
                --first-seed) first_seed=$2 ;;
                --jobs) jobs=$2 ;;
                --problems) problems=${2//,/ } ;;
                --set) sets+=(--set "$2") ;;
            esac
            shift 2
            ;;
        -h | --help)
            sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
            exit 0
            ;;
        --)
            shift
            [ $# -le 1 ] || fail 64 "one output folder only (got '$*')"
            [ $# -eq 0 ] || { [ -z "$out" ] || fail 64 "one output folder only (got '$out' and '$1')"; }
            [ $# -eq 0 ] || out=$1
            shift $#
            ;;
        -*) fail 64 "unknown option $1" ;;
        *)
            [ -z "$out" ] || fail 64 "one output folder only (got '$out' and '$1')"
            out=$1
            shift
            ;;
    esac
done
[ -n "$out" ] || fail 64 "usage: run-suite.sh [--runs N] [--first-seed S] [--jobs N] [--problems LIST] [--set KEY=VALUE] [--] OUT"
[[ $runs =~ $whole_number ]] && [ "$runs" -ge 1 ] || fail 64 "--runs must be a whole number from 1 (got '$runs')"
[[ $first_seed =~ $whole_number ]] || fail 64 "--first-seed must be a whole number (got '$first_seed')"
[[ $jobs =~ $whole_number ]] && [ "$jobs" -ge 1 ] || fail 64 "--jobs must be a whole number from 1 (got '$jobs')"
# Written as numbers, so that --runs 040 and --runs 40 are the same suite.
runs=$((10#$runs)) first_seed=$((10#$first_seed))
read -r -a named <<< "$problems"
[ "${#named[@]}" -ge 1 ] || fail 64 "--problems names no problem"
# A problem named twice is one problem: it would count twice in the average.
problem_list=()
for problem in "${named[@]}"; do
    [[ " ${problem_list[*]-} " == *" $problem "* ]] || problem_list+=("$problem")
done
for problem in "${problem_list[@]}"; do
    [[ $problem =~ ^[a-z0-9-]+$ ]] || fail 64 "no such problem '$problem'"
    [ -f "$problems_dir/$problem.toml" ] || fail 64 "no such problem '$problem' (no $problems_dir/$problem.toml)"
done
[ -x "$study" ] || fail 69 "gep-study not found at $study (build it, or name it in GEP_STUDY)"
command -v gnuplot > /dev/null || fail 69 "gnuplot not found (tools/install-deps test installs it)"

# The output folder: never the problems' folder nor anything under examples/, nor a file.
[ ! -e "$out" ] || [ -d "$out" ] || fail 64 "$out: not a folder"
# Resolved before anything is created, so a refused folder is never made.
out=$(realpath -m -- "$out")
examples=$(cd "$here/.." && pwd -P)
case $out/ in
    "$examples"/*) fail 64 "$out: an output folder inside $examples, which holds the inputs" ;;
esac
case $examples/ in
    "$out"/*) fail 64 "$out: an output folder that holds the inputs in $examples" ;;
esac

# What makes one suite: its runs, first seed and settings. A folder holding another suite's
# problems would table old runs under the new command's name.
suite=$(
    echo "runs $runs"
    echo "first-seed $first_seed"
    for ((i = 1; i < ${#sets[@]}; i += 2)); do echo "set ${sets[i]}"; done
)
# A problem's inputs: its file and the cases file it names, by content.
problem_inputs() {
    local toml="$problems_dir/$1.toml" cases
    cases=$(sed -n 's/^[[:space:]]*cases_file[[:space:]]*=[[:space:]]*"\(.*\)".*$/\1/p' "$toml")
    (cd "$problems_dir" && sha256sum -- "$1.toml" ${cases:+"$cases"}) ||
        fail 65 "$toml: its files cannot be read"
}
if [ -d "$out" ]; then
    if [ -f "$out/suite.txt" ]; then
        recorded=$(< "$out/suite.txt")
        if [ "$recorded" != "$suite" ]; then
            differs=$({ diff <(echo "$recorded") <(echo "$suite") || true; } |
                sed -n 's/^< /was /p; s/^> /now /p' | paste -sd ';' | sed 's/;/; /g')
            fail 64 "$out holds a suite of other settings ($differs); use another folder, or remove it to start again"
        fi
    elif compgen -G "$out/*.done" > /dev/null || compgen -G "$out/*.seconds" > /dev/null; then
        fail 64 "$out holds a suite's results without its settings (suite.txt); use another folder"
    fi
    for problem in "${problem_list[@]}"; do
        [ -f "$out/$problem.inputs" ] || continue
        [ "$(< "$out/$problem.inputs")" = "$(problem_inputs "$problem")" ] ||
            fail 64 "$problem: its files changed since $out/$problem.csv was begun; use another folder, or remove $out/$problem.* to run it again"
    done
fi

mkdir -p -- "$out" || fail 2 "$out: cannot be created"
[ -w "$out" ] || fail 2 "$out: cannot be written"
# One suite at a time in a folder: a second one would clean up the first one's files.
exec 9< "$out"
flock -n 9 || fail 75 "$out: another suite is writing into it"
# What an interrupted write left (a KILL runs no trap), before anything new is written.
rm -f -- "$out"/*.partial.??????

# Outputs get the modes the umask gives, as other programs' do; mktemp's own are 0600.
file_mode=$(printf '%o' $((0666 & ~0$(umask))))
# Writes stdin to FILE whole, or leaves FILE as it was.
write_whole() {
    local file=$1 partial
    partial=$(mktemp "$file.partial.XXXXXX") || fail 2 "$file: cannot be written"
    if ! cat > "$partial" || ! chmod "$file_mode" -- "$partial" || ! mv -f -- "$partial" "$file"; then
        rm -f -- "$partial"
        fail 2 "$file: cannot be written"
    fi
}

[ -f "$out/suite.txt" ] || echo "$suite" | write_whole "$out/suite.txt"

# gep-study runs in the background so that a TERM sent to this script alone ends it too: the
# script waits for it to stop cleanly (its CSV stays whole), then ends.
child=""
interrupted() {
    if [ -n "$child" ]; then
        kill -TERM "$child" 2> /dev/null || true
        wait "$child" 2> /dev/null || true
    fi
    rm -f -- "$out"/*.partial.??????
    fail 130 "interrupted; the same command resumes"
}
trap interrupted INT TERM
# Runs a command as the script's child; its status is the command's.
run_child() {
    local status=0
    "$@" &
    child=$!
    wait "$child" || status=$?
    child=""
    return "$status"
}

# A piece of a problem's study ends when it is killed too, so its time is settled at the next
# start: from the piece's start to the last write of the CSV, the last experiment it kept (what
# was lost is run again, and counted, by the next piece).
settle_piece() {
    local problem=$1 start last
    [ -f "$out/$problem.running" ] || return 0
    start=$(< "$out/$problem.running")
    last=$start
    [ ! -f "$out/$problem.csv" ] || last=$(date -r "$out/$problem.csv" +%s.%N)
    awk -v s="$start" -v e="$last" 'BEGIN { printf "%.2f\n", (e > s ? e - s : 0) }' \
        >> "$out/$problem.seconds" || fail 2 "$out/$problem.seconds: cannot be written"
    rm -f -- "$out/$problem.running"
}

# One problem's study, resumed from its CSV; the seconds of each piece are added to
# NAME.seconds, so a resumed problem's time is the sum of its pieces.
run_problem() {
    local problem=$1 status=0 partial
    [ ! -e "$out/$problem.done" ] || return 0
    echo "== $problem: $runs runs from seed $first_seed" >&2
    [ -f "$out/$problem.inputs" ] || problem_inputs "$problem" | write_whole "$out/$problem.inputs"
    settle_piece "$problem"
    date +%s.%N | write_whole "$out/$problem.running"
    run_child "$study" --experiment "$problems_dir/$problem.toml" ${sets[@]+"${sets[@]}"} \
        --seeds "$first_seed:$runs" --jobs "$jobs" --quiet --out "$out/$problem.csv" \
        > /dev/null || status=$?
    [ "$status" -eq 0 ] || fail "$status" "$problem: gep-study ended with status $status"
    settle_piece "$problem"
    partial=$(mktemp "$out/$problem.solutions.txt.partial.XXXXXX") ||
        fail 2 "$out/$problem.solutions.txt: cannot be written"
    run_child "$study" solutions "$out/$problem.csv" > "$partial" || status=$?
    if [ "$status" -ne 0 ]; then
        rm -f -- "$partial"
        fail "$status" "$problem: gep-study solutions ended with status $status"
    fi
    write_whole "$out/$problem.solutions.txt" < "$partial"
    rm -f -- "$partial"
    : > "$out/$problem.done" || fail 2 "$out/$problem.done: cannot be written"
}

# One table row, tab-separated: problem, runs, solved, recovered, Wilson low and high,
# median evaluations to recovery, seconds. A run is recovered when its chromosome's verdict is
# exact; its evaluations are population x (its first perfect generation + 1).
problem_row() {
    local problem=$1
    awk -F'\t' -v problem="$problem" '
        FNR == 1 { file++ }
        # The verdicts: each listed chromosome, then its verdict.
        file == 1 && $0 ~ /^  chromosome  / { chromosome = substr($0, 15) }
        file == 1 && $0 ~ /^  verdict     / { exact[chromosome] = (substr($0, 15) == "exact") }
        # The seconds of its pieces.
        file == 2 { seconds += $1 }
        # The runs: the experiment header, then seed,run,solved_at,best_fitness,chromosome.
        file == 3 && /^# population = / { population = $0; sub(/^# population = /, "", population) }
        file == 3 && /^[0-9]/ {
            split($0, f, ",")
            runs++
            if (f[3] != "") {
                solved++
                if (f[5] in exact && exact[f[5]]) {
                    recovered++
                    evaluations[recovered] = population * (f[3] + 1)
                }
            }
        }
        END {
            z = 1.959963984540054
            p = recovered / runs
            centre = (p + z * z / (2 * runs)) / (1 + z * z / runs)
            half = z / (1 + z * z / runs) * sqrt(p * (1 - p) / runs + z * z / (4 * runs * runs))
            low = centre - half; high = centre + half
            if (low < 0) low = 0
            if (high > 1) high = 1
            median = "-"
            if (recovered > 0) {
                # Insertion sort: at most a few hundred runs.
                for (i = 2; i <= recovered; i++) {
                    v = evaluations[i]
                    for (j = i - 1; j >= 1 && evaluations[j] > v; j--) evaluations[j + 1] = evaluations[j]
                    evaluations[j + 1] = v
                }
                if (recovered % 2) median = evaluations[(recovered + 1) / 2]
                else median = (evaluations[recovered / 2] + evaluations[recovered / 2 + 1]) / 2
            }
            printf "%s\t%d\t%d\t%d\t%.3f\t%.3f\t%s\t%.1f\n", problem, runs, solved + 0,
                recovered + 0, low, high, median, seconds
        }' "$out/$problem.solutions.txt" "$out/$problem.seconds" "$out/$problem.csv"
}

for problem in "${problem_list[@]}"; do
    run_problem "$problem"
done

rows=$(for problem in "${problem_list[@]}"; do problem_row "$problem"; done)

{
    echo "problem,runs,solved,recovered,recovered_rate,ci95_low,ci95_high,median_evaluations,seconds"
    awk -F'\t' '{ printf "%s,%d,%d,%d,%.3f,%s,%s,%s,%s\n", $1, $2, $3, $4, $4 / $2, $5, $6,
                  ($7 == "-" ? "" : $7), $8 }' <<< "$rows"
} | write_whole "$out/table.csv"

{
    echo "| Problem | Solved | Recovered (exact) | 95% Wilson | Median evaluations to recovery | Time (s) |"
    echo "|---|---:|---:|---|---:|---:|"
    awk -F'\t' '{ printf "| %s | %d/%d | %d/%d (%.0f%%) | %.2f .. %.2f | %s | %.1f |\n", $1, $3, $2,
                  $4, $2, 100 * $4 / $2, $5, $6, $7, $8
                  recovered += $4 / $2; n++ }
                END { printf "| average | | %.1f%% | | | |\n", 100 * recovered / n }' <<< "$rows"
} | write_whole "$out/table.md"

# The plot: the recovered share per problem with its interval, over the solved share.
awk -F'\t' '{ printf "%d \"%s\" %.4f %.4f %.4f %.4f\n", NR, $1, $3 / $2, $4 / $2, $5, $6 }' \
    <<< "$rows" | write_whole "$out/table.dat"
# The script too is a partial file of OUT, so that a killed suite leaves none of it behind.
plot_script=$(mktemp "$out/recovery.gp.partial.XXXXXX") || fail 2 "$out: cannot be written"
cat > "$plot_script" << 'EOF'
set terminal svg size 900,420 font "sans,12"
set output ARG2
set title "Exact recovery per problem, with the 95% Wilson interval"
set yrange [0:1.05]
set ylabel "share of runs"
set xtics rotate by -30
set key outside top center horizontal
set style fill solid 0.35 border -1
set boxwidth 0.7
plot ARG1 using 1:3:xtic(2) with boxes lc rgb "#9ecae1" title "solved (on the points)", \
     ARG1 using 1:4 with points pt 7 ps 0.8 lc rgb "#08519c" title "recovered (exact)", \
     ARG1 using 1:4:5:6 with yerrorbars pt 7 ps 0.8 lc rgb "#08519c" notitle
EOF
partial=$(mktemp "$out/recovery.svg.partial.XXXXXX") || fail 2 "$out/recovery.svg: cannot be written"
if ! run_child gnuplot -c "$plot_script" "$out/table.dat" "$partial" ||
    ! grep -q '</svg>' "$partial" || ! chmod "$file_mode" -- "$partial" ||
    ! mv -f -- "$partial" "$out/recovery.svg"; then
    rm -f -- "$partial" "$plot_script"
    fail 2 "$out/recovery.svg: gnuplot could not draw it"
fi
rm -f -- "$plot_script"
cat "$out/table.md"
