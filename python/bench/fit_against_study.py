"""A fit against the same study from the command line: both run the experiment of one seed,
alternately, and the medians of their times and of the pairwise ratios are printed.

Usage: PYTHONPATH=build/python /usr/bin/python3 python/bench/fit_against_study.py \
    build/gep-study [PAIRS]
"""

import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

from gep import GEPRegressor


def main():
    study = sys.argv[1]
    pairs = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    rng = np.random.default_rng(1)
    X = rng.uniform(1, 5, size=(200, 3))
    y = X[:, 0] * X[:, 1] + X[:, 2]
    settings = dict(runs=50, generations=100, population=100, functions="+-*/Q")
    model = GEPRegressor(random_state=1, **settings)
    model.fit(X, y)
    with tempfile.NamedTemporaryFile("w", suffix=".toml") as experiment:
        experiment.write(model.experiment_toml(X, y))
        experiment.flush()
        command = [study, "--experiment", experiment.name, "--seeds", "1:1", "--jobs", "1",
                   "--quiet"]
        fits, studies = [], []
        for _ in range(pairs):
            start = time.perf_counter()
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
            studies.append(time.perf_counter() - start)
            start = time.perf_counter()
            model.fit(X, y)
            fits.append(time.perf_counter() - start)
    ratios = [f / s for f, s in zip(fits, studies)]
    print(f"gep-study {statistics.median(studies):.3f} s, fit {statistics.median(fits):.3f} s, "
          f"median of fit/study {statistics.median(ratios):.3f} over {pairs} pairs")


if __name__ == "__main__":
    main()
