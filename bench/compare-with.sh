#!/usr/bin/env bash
# Times this tree's program against another commit's, both built the same way (Release, same
# compiler and flags) and run alternately, one run of each in turn, on one fixed experiment
# (answer y).
#
#   bench/compare-with.sh [COMMIT] [RUNS]     defaults: dcb3d19, 40
#
# The base commit is built in a temporary git worktree that is removed afterwards. The clock is
# fixed with faketime, since the seed is the clock's second and decides the experiment.
set -euo pipefail
base=${1:-dcb3d19}
runs=${2:-40}
here=$(git -C "$(dirname "$0")" rev-parse --show-toplevel)
command -v faketime >/dev/null || { echo "needs faketime" >&2; exit 2; }

work=$(mktemp -d)
cleanup() {
    git -C "$here" worktree remove --force "$work/base" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

git -C "$here" worktree add --detach "$work/base" "$base" >/dev/null
for tree in "$here" "$work/base"; do
    cmake -S "$tree" -B "$work/build-$(basename "$tree")" -DCMAKE_BUILD_TYPE=Release \
        -DGEP_BUILD_TESTS=OFF >/dev/null
    cmake --build "$work/build-$(basename "$tree")" -j 2 --target gep >/dev/null
done
new="$work/build-$(basename "$here")/gep"
old="$work/build-base/gep"

# Both must write the same bytes before their times mean anything.
run_one() { mkdir -p "$2" && (cd "$2" && rm -f r.txt && printf 'r.txt y\n' |
    TZ=UTC faketime -f '@2025-12-12 21:20:00' "$1" >console.txt && cat console.txt r.txt); }
run_one "$new" "$work/out-new" >"$work/new.txt"
run_one "$old" "$work/out-old" >"$work/old.txt"
cmp "$work/new.txt" "$work/old.txt" || { echo "outputs differ from $base" >&2; exit 1; }

cd "$work"
export TZ=UTC
# Alternately, one run of each in turn, so that a busy spell on the machine falls on both.
python3 - "$base" "$old" "$new" "$runs" <<'PY'
import statistics, subprocess, sys, time
name, old, new, runs = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
def run(binary):
    start = time.perf_counter()
    subprocess.run(["faketime", "-f", "@2025-12-12 21:20:00", binary], input=b"r.txt y\n",
                   stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - start
for _ in range(3):
    run(old), run(new)
times = {old: [], new: []}
for _ in range(runs):
    for binary in (old, new):
        times[binary].append(run(binary))
o, n = statistics.median(times[old]), statistics.median(times[new])
ratios = sorted(b / a for a, b in zip(times[old], times[new]))
print(f"median {name} {o*1e3:.1f} ms, this {n*1e3:.1f} ms, ratio {n/o:.3f} "
      f"(median of pairwise ratios {statistics.median(ratios):.3f}, {runs} runs each, alternating)")
PY
for bin in "$old" "$new"; do
    rss=$( { printf 'r.txt y\n' | TZ=UTC faketime -f '@2025-12-12 21:20:00' \
        /usr/bin/time -f '%M' "$bin" >/dev/null; } 2>&1 | tail -1)
    echo "peak RSS $bin: $rss KiB"
done
