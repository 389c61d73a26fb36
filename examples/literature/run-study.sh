#!/usr/bin/env bash
# Runs the published operator study (each operator alone, at the published rates, and mutation
# over a curve of rates), then writes a table beside the published success rates and a plot.
#
#   examples/literature/run-study.sh [--seeds FIRST:COUNT] [--runs R] [--jobs N] [OUT]
#
# Defaults: seeds 1:10 (ten experiments of 100 runs a point), the runs of operator-study.toml,
# two jobs, and OUT = build/literature-study of this repository. Each operator's sweep keeps its
# points in OUT/NAME/ and its summary in OUT/NAME.csv and OUT/NAME.json, so the same command
# stopped and started again resumes point by point; the comparison goes into OUT/table.md and
# OUT/study.svg. `--seeds 1:1 --runs 10` is the few-second slice that CI runs.
# gep-study is build/gep-study unless GEP_STUDY names another.
# Exit statuses: 0 done, 2 an output lost, 64 bad usage, 65 bad input data, 69 gep-study or
# gnuplot missing, 130 interrupted by INT or TERM (the same command resumes); a failing
# gep-study's own status.
set -euo pipefail

me=$(basename "$0")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
base="$here/operator-study.toml"
points="$here/points.csv"
study=${GEP_STUDY:-$root/build/gep-study}

usage() {
  echo "usage: $me [--seeds FIRST:COUNT] [--runs R] [--jobs N] [OUT]" >&2
  exit 64
}
die() {
  local status=$1
  shift
  echo "$me: $*" >&2
  exit "$status"
}

seeds=1:10
runs=
jobs=2
out=
while [ $# -gt 0 ]; do
  case $1 in
    --seeds | --runs | --jobs)
      [ $# -ge 2 ] || die 64 "$1 needs a value"
      case $1 in
        --seeds) seeds=$2 ;;
        --runs) runs=$2 ;;
        --jobs) jobs=$2 ;;
      esac
      shift 2
      ;;
    -h | --help)
      sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
      exit 0
      ;;
    --) shift; [ $# -le 1 ] || usage; out=${1:-}; shift $# ;;
    -*) die 64 "unknown option $1" ;;
    *)
      [ -z "$out" ] || usage
      out=$1
      shift
      ;;
  esac
done
# gep-study checks the seeds and jobs itself; runs goes in as a setting, so say here what it is.
if [ -n "$runs" ]; then
  [[ $runs =~ ^[1-9][0-9]{0,8}$ ]] || die 64 "--runs $runs: not a whole number from 1"
fi
out=${out:-$root/build/literature-study}

# The study's files are its inputs: its results never go into the examples, nor a folder of them.
examples=$(realpath -e "$here/..")
out_abs=$(realpath -m -- "$out")
case "$out_abs/" in
  "$examples"/*) die 64 "$out: the output folder may not be the examples folder or lie inside it" ;;
esac
[ ! -e "$out_abs" ] || [ -d "$out_abs" ] || die 64 "$out: not a folder"
[ -x "$study" ] || die 69 "$study: gep-study is missing (build it with make build, or set GEP_STUDY)"
command -v gnuplot > /dev/null || die 69 "gnuplot is missing (it draws the plot)"
for input in "$points" "$base"; do
  { [ -f "$input" ] && [ -r "$input" ]; } || die 65 "$input: cannot read this file of the study"
done
mkdir -p -- "$out_abs" || die 2 "$out: cannot create the folder"

# INT and TERM alike end the script with 130, as they end gep-study. gep-study runs in the
# background so that a TERM sent to the script alone reaches it too; the script waits for it to
# stop cleanly (its point's CSV stays whole), so the same command resumes.
child=""
interrupted() {
  if [ -n "$child" ]; then
    kill -TERM "$child" 2> /dev/null || true
    wait "$child" 2> /dev/null || true
  fi
  die 130 "interrupted; the same command resumes"
}
trap interrupted INT TERM

extra=()
[ -z "$runs" ] || extra=(--set "runs=$runs")
# Each point is a study of its own, OUT/NAME/KEY=COUNT.csv (which resumes), its summary beside it:
# each point sets one operator's count, so the points are no sweep of one setting.
while IFS=, read -r name key rate count published; do
  case $name in '#'* | sweep | '') continue ;; esac
  mkdir -p -- "$out_abs/$name" || die 2 "$out/$name: cannot create the folder"
  echo "== $name at rate $rate: $key = $count"
  "$study" --experiment "$base" "${extra[@]}" --set "$key=$count" --seeds "$seeds" \
    --jobs "$jobs" --quiet --out "$out_abs/$name/$key=$count.csv" \
    > "$out_abs/$name/$key=$count.txt" < /dev/null &
  child=$!
  status=0
  wait "$child" || status=$?
  child=""
  [ "$status" -eq 0 ] || exit "$status"
done < "$points"

# The comparison: each point's published and our own success rate, each with its 95% Wilson
# score interval computed from its counts: ours from the rows of the point's CSV (a run is solved
# when its solved_at is set), the published ones as percentages of 100 runs.
compare="$out_abs/comparison.tsv"
awk -F, -v out="$out_abs" '
function wilson(k, n, which,   z, p, c, h) {
  z = 1.959963984540054; p = k / n
  c = (p + z * z / (2 * n)) / (1 + z * z / n)
  h = z / (1 + z * z / n) * sqrt(p * (1 - p) / n + z * z / (4 * n * n))
  return which < 0 ? c - h : c + h
}
function ours(name, key, count,   file, line, f, header) {
  file = out "/" name "/" key "=" count ".csv"; solved = total = header = 0
  while ((getline line < file) > 0) {
    if (line ~ /^#/) continue
    if (!header++) continue
    split(line, f, ","); total++
    if (f[3] != "") solved++
  }
  close(file)
  if (!total) { print "no runs in " file > "/dev/stderr"; exit 65 }
}
BEGIN { OFS = "\t"; print "sweep", "rate", "count", "published", "pub_low", "pub_high", "solved", "runs", "ours", "low", "high" }
!/^#/ && $1 != "sweep" {
  ours($1, $2, $4)
  if ($5 == "") pub = publo = pubhi = "NaN"
  else { pub = $5 / 100; publo = wilson($5, 100, -1); pubhi = wilson($5, 100, 1) }
  print $1, $3, $4, pub, publo, pubhi, solved, total, solved / total, wilson(solved, total, -1), wilson(solved, total, 1)
}' "$points" > "$compare.tmp" || die 65 "$compare: the results are incomplete"
mv -- "$compare.tmp" "$compare"

table="$out_abs/table.md"
awk -F'\t' -v seeds="$seeds" '
function pct(x) { return sprintf("%.1f", 100 * x) }
NR == 1 {
  print "| Operator alone | Rate | Per generation | Published | Ours (seeds " seeds ") | Intervals |"
  print "|---|---|---|---|---|---|"
  next
}
{
  unit = $1 == "mutation" ? "positions" : ($1 == "ris" || $1 == "is") ? "chromosomes" : "pairs"
  if ($4 == "NaN") { published = "not available"; apart = "" }
  else {
    published = pct($4) "% (" pct($5) " .. " pct($6) ")"
    apart = ($10 > $6 || $11 < $5) ? "**apart**" : "overlap"
  }
  printf "| %s | %s | %d %s | %s | %d/%d = %s%% (%s .. %s) | %s |\n", $1, $2, $3, unit, published, $7, $8, pct($9), pct($10), pct($11), apart
}' "$compare" > "$table.tmp"
mv -- "$table.tmp" "$table"
cat -- "$table"

# The plot: the published settings side by side (ours with its interval, the published rate with
# its interval, marked apart), and the mutation curve.
plot="$out_abs/study.svg"
awk -F'\t' 'BEGIN { label["ris"] = "RIS"; label["is"] = "IS"; label["gene-recombination"] = "gene rec." }
NR > 1 && $4 != "NaN" {
  printf "%d \"%s %s\" %s %s %s %s %s %s\n", n++, ($1 in label ? label[$1] : $1), $2, $9, $10, $11, $4, $5, $6
}' \
  "$compare" > "$out_abs/published-points.dat"
awk -F'\t' 'NR > 1 && $4 == "NaN" { print $2, $9, $10, $11 }' "$compare" > "$out_abs/curve-points.dat"
published=$(wc -l < "$out_abs/published-points.dat")
(
  cd -- "$out_abs"
  gnuplot <<GNUPLOT
set terminal svg size 1000,520 dynamic enhanced font 'sans,11' background rgb 'white'
set output 'study.svg.tmp'
set multiplot layout 1,2 title "Each operator alone: success rate over 100 generations (seeds $seeds, 95% Wilson intervals)"
set key top center horizontal
set yrange [0:1.12]
set ytics 0,0.2,1
set ylabel 'success rate'
set grid ytics
set xtics rotate by -40 nomirror
set xrange [-0.6:$((published - 1)).6]
set lmargin 8
set bmargin 8
set title 'at the published rates'
plot 'published-points.dat' using (\$1-0.12):3:4:5:xtic(2) with yerrorbars pt 7 ps 0.8 lc rgb '#1f5fa8' title 'ours', \
     '' using (\$1+0.12):6:7:8 with yerrorbars pt 6 ps 1.0 lc rgb '#c0392b' title 'published (of 100 runs)'
set title 'mutation alone (no published values)'
set xtics norotate
set xrange [0:0.11]
set xlabel 'mutation rate (of the N x L positions)'
plot 'curve-points.dat' using 1:2:3:4 with yerrorlines pt 7 ps 0.8 lc rgb '#1f5fa8' title 'ours'
unset multiplot
GNUPLOT
) || die 2 "$plot: gnuplot could not draw it"
mv -- "$out_abs/study.svg.tmp" "$plot"
echo "table: $table"
echo "plot:  $plot"
