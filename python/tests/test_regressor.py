"""The regressor on small known formulas: what a fit finds, how it is shown, kept and reused."""

import inspect
import os
import pickle
import signal
import threading
import time
import warnings

import numpy as np
import pandas as pd
import pytest
import sympy

from gep import GEPRegressor
from gep import _core


def _square_plus():
    X = np.arange(1.0, 11.0).reshape(-1, 1)
    return X, X[:, 0]**2 + X[:, 0]


def test_finds_a_small_formula_and_shows_it():
    X, y = _square_plus()
    model = GEPRegressor(random_state=7, runs=10).fit(X, y)
    assert model.best_fitness_ == model.max_fitness_ == 1000
    x0 = sympy.Symbol("x0")
    assert sympy.simplify(model.sympy() - (x0**2 + x0)) == 0
    assert np.array_equal(model.predict(X), y)
    assert model.score(X, y) == 1.0
    assert "x_{0}" in model.latex()
    # The text reads back as the same formula.
    assert sympy.simplify(sympy.sympify(model.model_string()) - model.sympy()) == 0


def test_every_setting_is_a_parameter_with_its_default():
    names = inspect.signature(GEPRegressor).parameters
    defaults = GEPRegressor().get_params()
    for key, kind, value, _least, _later in _core.settings():
        # The data gives the variables and every key of cases (to fit or held out).
        if key in ("variables", "target") or kind == "cases":
            assert key not in names
            continue
        assert key in names
        expected = tuple(value) if isinstance(value, list) else value
        assert defaults[key] == expected, key
    assert {"random_state", "n_jobs", "max_time", "verbose", "experiments"} <= set(names)
    assert {"cases", "cases_file", "test_cases", "test_cases_file"}.isdisjoint(names)


def test_frames_name_the_formula_and_wide_data_fits():
    rng = np.random.default_rng(5)
    columns = [f"feature_{i}" for i in range(30)]
    frame = pd.DataFrame(rng.uniform(1, 5, size=(40, 30)), columns=columns)
    y = frame["feature_27"] * frame["feature_3"]
    model = GEPRegressor(random_state=2, runs=10, generations=60).fit(frame, y)
    # 30 columns, 26 letters: the 26 most correlated with y are the variables.
    assert len(model.variables_) == 26
    assert {3, 27} <= set(model.variables_)
    used = {str(s) for s in model.sympy().free_symbols}
    assert used <= set(columns)
    assert model.predict(frame).shape == (40,)
    assert np.allclose(model.predict(frame), y) == (model.best_fitness_ == model.max_fitness_)


def test_a_fitted_model_pickles():
    X, y = _square_plus()
    model = GEPRegressor(random_state=3, runs=5).fit(X, y)
    again = pickle.loads(pickle.dumps(model))
    assert again.model_string() == model.model_string()
    assert np.array_equal(again.predict(X + 0.5), model.predict(X + 0.5))
    assert again.pareto_front_.equals(model.pareto_front_)


def test_the_pareto_front_trades_size_for_error():
    X, y = _square_plus()
    model = GEPRegressor(random_state=11, runs=30, generations=20).fit(X, y + np.sqrt(X[:, 0]))
    front = model.pareto_front_
    assert list(front.columns) == ["size", "mse", "formula", "chromosome"]
    assert front["size"].is_monotonic_increasing and front["size"].is_unique
    assert front["mse"].is_monotonic_decreasing and front["mse"].is_unique
    assert set(front["chromosome"]) <= set(model.runs_["best_chromosome"])
    # The best run's formula has the front's least error.
    best_error = np.mean((model.predict(X) - y - np.sqrt(X[:, 0]))**2)
    assert front["mse"].iloc[-1] <= best_error


def test_the_result_does_not_depend_on_threads():
    X, y = _square_plus()
    one = GEPRegressor(random_state=20, experiments=4, runs=5, generations=30, n_jobs=1)
    two = GEPRegressor(random_state=20, experiments=4, runs=5, generations=30, n_jobs=2)
    assert one.fit(X, y).runs_.equals(two.fit(X, y).runs_)
    assert one.seeds_ == [20, 21, 22, 23]


def test_max_time_stops_in_time_and_keeps_the_runs_done():
    X, y = _square_plus()
    settings = LONG
    start = time.monotonic()
    model = GEPRegressor(random_state=1, max_time=1.0, **settings).fit(X, y)
    took = time.monotonic() - start
    assert model.stopped_
    assert 1.0 <= took < 2.0, took
    assert 0 < len(model.runs_) < 1000
    # The runs kept are the first ones of the whole fit.
    whole = GEPRegressor(random_state=1, **dict(settings, runs=len(model.runs_))).fit(X, y)
    assert whole.runs_.equals(model.runs_)
    assert not whole.stopped_


def test_max_time_before_the_first_run_ends_says_so():
    X, y = _square_plus()
    with pytest.raises(TimeoutError, match="max_time"):
        GEPRegressor(max_time=0.0).fit(X, y)


def test_verbose_prints_progress(capfd):
    X, y = _square_plus()
    GEPRegressor(random_state=1, runs=3, verbose=1).fit(X, y)
    assert "3/3 runs" in capfd.readouterr().err


LONG = dict(runs=100000, generations=100, population=100, functions="+-*/QSC")


def test_the_engine_runs_without_the_interpreters_lock():
    X, y = _square_plus()
    fitting = threading.Thread(
        target=lambda: GEPRegressor(random_state=1, max_time=1.0, **LONG).fit(X, y))
    fitting.start()
    time.sleep(0.2)
    counted, end = 0, time.monotonic() + 0.5
    while time.monotonic() < end:
        counted += 1
    assert fitting.is_alive()
    fitting.join()
    # Held by the fit, the lock would let this thread count only between its switches.
    assert counted > 100000, counted


def test_ctrl_c_stops_a_fit():
    X, y = _square_plus()
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    start = time.monotonic()
    with pytest.raises(KeyboardInterrupt):
        GEPRegressor(random_state=1, max_time=5.0, **LONG).fit(X, y)
    assert time.monotonic() - start < 1.5


def test_a_warning_comes_before_the_run_and_names_the_column():
    X = np.arange(0.0, 10.0).reshape(-1, 1)
    start = time.monotonic()
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        with pytest.raises(RuntimeWarning, match=r"a case at a = 0 .*\(a is x0\)"):
            GEPRegressor(max_time=5.0, **LONG).fit(X, X[:, 0] + 1)
    assert time.monotonic() - start < 2.0


def test_constants_on_letters_leave_the_variables_the_others():
    X = np.arange(1.0, 21.0).reshape(10, 2)
    model = GEPRegressor(random_state=4, runs=10, constants=("a=2", "c=3")).fit(
        X, X[:, 0] * 2 + X[:, 1])
    assert model._letters_ == "bd"
    chromosome = model.best_chromosome_
    assert "b" in chromosome or "d" in chromosome
    assert {str(s) for s in model.sympy().free_symbols} <= {"x0", "x1"}
    values = model.predict(X)
    assert np.allclose(values, [float(model.sympy().subs({"x0": r[0], "x1": r[1]})) for r in X])


def test_formulas_compute_what_the_engine_computes():
    # Every function but % (rem), over many runs' chromosomes: the text evaluated as Python over
    # numpy, in the order it is written.
    rng = np.random.default_rng(8)
    X = rng.uniform(0.5, 3.0, size=(30, 2))
    y = np.sqrt(X[:, 0]) * X[:, 1] + np.sin(X[:, 0])
    model = GEPRegressor(random_state=5, runs=40, generations=10, functions="QFTELP*/+-SCNI",
                         constants=("1=1.5",)).fit(X, y)
    names = {"sqrt": np.sqrt, "exp": np.exp, "log": np.log, "sin": np.sin, "cos": np.cos,
             "floor": np.floor, "ceiling": np.ceil, "x0": X[:, 0], "x1": X[:, 1]}
    compared = 0
    for chromosome in model.runs_["best_chromosome"].unique():
        engine = _core.evaluate(model._settings_, model._letters_, chromosome, X)
        with np.errstate(all="ignore"):
            mine = np.broadcast_to(eval(model._text(chromosome), dict(names)), y.shape)
        defined = np.isfinite(engine)
        # Far from bit for bit: numpy's exp and sin are not the C library's, and a sine of a
        # large power magnifies the last bit; a wrong tree is off by far more.
        assert np.allclose(mine[defined], engine[defined], rtol=1e-6, atol=1e-6), chromosome
        compared += int(defined.sum())
    assert compared > 100


def test_predictions_are_nan_only_where_the_formula_fails():
    X, y = _square_plus()
    model = GEPRegressor(random_state=1, runs=2, generations=5, genes=1,
                         gene_transposition_count=0).fit(X, y)
    model.best_chromosome_ = "/a-aa" + "a" * 10  # a / (a - a), read breadth-first: fails always
    assert np.isnan(model.predict(X)).all()
    model.best_chromosome_ = "/aa" + "a" * 12  # a / a fails at 0 alone
    rows = np.array([[1.0], [0.0], [2.5], [0.0], [-3.0]] * 7)
    values = model.predict(rows)
    assert np.array_equal(np.isnan(values), rows[:, 0] == 0)
    assert (values[rows[:, 0] != 0] == 1.0).all()
    assert model.model_string() == "x0 / x0"


def test_linear_scaling_carries_its_line_into_the_formula():
    X, _ = _square_plus()
    y = 3.5 * X[:, 0]**2 - 7.25
    model = GEPRegressor(random_state=2, runs=10, linear_scaling=True).fit(X, y)
    assert model.best_fitness_ == model.max_fitness_
    assert np.allclose(model.predict(X), y, rtol=1e-12)
    # The formula holds the line: it gives the same values away from the cases too.
    formula = sympy.lambdify(sympy.Symbol("x0"), model.sympy())
    for x in (0.5, 12.0, -3.0):
        assert formula(x) == pytest.approx(3.5 * x**2 - 7.25, rel=1e-9)
    # Unscaled, the same chromosome is another formula.
    plain = _core.evaluate(model._settings_, model._letters_, model.best_chromosome_,
                           np.ascontiguousarray(X))
    assert not np.allclose(plain, y)
