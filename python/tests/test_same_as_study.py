"""A fit runs the experiment gep-study runs: the same settings and seeds give the same runs,
chromosome for chromosome, and so the same best formula."""

import csv
import subprocess

import numpy as np
import pandas as pd
import pytest

from gep import GEPRegressor


def _study_rows(gep_study, tmp_path, model, X, y, seeds):
    """gep-study's rows for the model's settings on the data, as (seed, run, solved_at,
    best_fitness, chromosome)."""
    experiment = tmp_path / "experiment.toml"
    experiment.write_text(model.experiment_toml(X, y))
    out = tmp_path / "study.csv"
    subprocess.run([gep_study, "--experiment", str(experiment), "--seeds",
                    f"{seeds[0]}:{len(seeds)}", "--jobs", "1", "--quiet", "--out", str(out)],
                   check=True, stdout=subprocess.DEVNULL)
    lines = [line for line in out.read_text().splitlines() if not line.startswith("#")]
    rows = list(csv.DictReader(lines))
    return [(int(r["seed"]), int(r["run"]), int(r["solved_at"]) if r["solved_at"] else None,
             float(r["best_fitness"]), r["best_chromosome"]) for r in rows]


CASES = [
    # name, settings, data
    ("one variable, a polynomial", dict(runs=20, generations=50),
     lambda a: a[:, 0]**2 + a[:, 0]),
    ("two variables, other functions and a constant",
     dict(runs=10, generations=40, population=80, functions="+-*/QS", constants=("1=1",),
          error="relative", selection_range=200, precision=0.5),
     lambda a: a[:, 0] * a[:, 1] + 1),
    ("the classic sizes, stopped when solved", dict(runs=15, stop_when_solved=True),
     lambda a: 2 * a[:, 0] + 3),
    ("linear scaling", dict(runs=10, generations=30, linear_scaling=True),
     lambda a: 3.5 * a[:, 0]**2 - 7.25),
]


@pytest.mark.parametrize("name,settings,formula", CASES, ids=[c[0] for c in CASES])
def test_runs_are_the_studys(gep_study, tmp_path, name, settings, formula):
    rng = np.random.default_rng(3)
    variables = 2 if "two" in name else 1
    X = np.round(rng.uniform(1, 10, size=(12, variables)), 3)
    y = formula(X)
    model = GEPRegressor(random_state=41, experiments=2, n_jobs=2, **settings).fit(X, y)
    study = _study_rows(gep_study, tmp_path, model, X, y, model.seeds_)
    mine = [tuple(row) for row in model.runs_.itertuples(index=False)]
    mine = [(s, r, None if pd.isna(solved) else int(solved), f, c) for s, r, solved, f, c in mine]
    assert mine == study
    best = max(study, key=lambda row: row[3])
    assert model.best_chromosome_ == best[4]
