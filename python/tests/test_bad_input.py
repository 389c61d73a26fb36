"""Bad data and refused settings end a fit with a ValueError naming the fault, never a crash;
a setting is refused by the experiment file's rules, in the same words."""

import subprocess

import numpy as np
import pandas as pd
import pytest

from gep import GEPRegressor

GOOD_X = np.arange(1.0, 21.0).reshape(10, 2)
GOOD_Y = GOOD_X[:, 0] * GOOD_X[:, 1]


def _with(array, index, value):
    array = array.copy()
    array[index] = value
    return array


# name, X, y, words the message holds
BAD_DATA = [
    ("NaN in X", _with(GOOD_X, (2, 1), np.nan), GOOD_Y, "NaN"),
    ("infinity in X", _with(GOOD_X, (0, 0), np.inf), GOOD_Y, "infinity"),
    ("NaN in y", GOOD_X, _with(GOOD_Y, 3, np.nan), "NaN"),
    ("infinity in y", GOOD_X, _with(GOOD_Y, 3, -np.inf), "infinity"),
    ("mismatched lengths", GOOD_X, GOOD_Y[:-1], "inconsistent numbers of samples"),
    ("empty data", GOOD_X[:0], GOOD_Y[:0], "0 sample(s)"),
    ("no columns", GOOD_X[:, :0], GOOD_Y, "0 feature(s)"),
    ("a constant y", GOOD_X, np.full(10, 4.0), "y is constant"),
    ("strings", GOOD_X.astype(object).tolist()[:9] + [["x", 1.0]], GOOD_Y,
     "could not convert string to float"),
    ("a single sample", GOOD_X[:1], GOOD_Y[:1], "one sample"),
    ("X with one dimension", GOOD_X[:, 0], GOOD_Y, "Expected 2D array"),
    ("X with three dimensions", GOOD_X.reshape(10, 2, 1), GOOD_Y, "dim 3"),
    ("y with two columns", GOOD_X, np.column_stack([GOOD_Y, GOOD_Y]), "1d array"),
    ("no y", GOOD_X, None, "requires y to be passed"),
]


@pytest.mark.parametrize("name,X,y,words", BAD_DATA, ids=[row[0] for row in BAD_DATA])
def test_bad_data_is_refused(name, X, y, words):
    with pytest.raises(ValueError) as raised:
        GEPRegressor(runs=1, generations=2).fit(X, y)
    assert words in str(raised.value), f"{name}: {raised.value}"


def test_prediction_checks_its_data():
    model = GEPRegressor(runs=2, generations=5, random_state=1).fit(GOOD_X, GOOD_Y)
    for X, words in [(GOOD_X[:, :1], "features"), (_with(GOOD_X, (1, 1), np.nan), "NaN")]:
        with pytest.raises(ValueError, match=words):
            model.predict(X)
    named = GEPRegressor(runs=2, generations=5, random_state=1).fit(
        pd.DataFrame(GOOD_X, columns=["u", "v"]), GOOD_Y)
    with pytest.raises(ValueError, match="feature names"):
        named.predict(pd.DataFrame(GOOD_X, columns=["v", "u"]))


# Settings the experiment file refuses: (key, value, its TOML text for --set).
REFUSED = [
    ("population", 0, "0"),
    ("genes", 0, "0"),
    ("head", 2, "2"),  # RIS needs a head of 3
    ("functions", "*+-/Z", '"*+-/Z"'),
    ("functions", "**", '"**"'),
    ("error", "squared", '"squared"'),
    ("precision", 100.0, "100.0"),
    ("chain", ("ris", "ris"), '["ris", "ris"]'),
    ("ris_lengths", (), "[]"),
    ("inversion_count", 61, "61"),
    ("population", "many", '"many"'),
    ("stop_when_solved", 1, "1"),
    ("constants", ("1=x",), '["1=x"]'),
]


def _cli_reason(gep_program, key, text):
    """What gep says of the setting given with --set, without the program's name and the
    --set it names."""
    done = subprocess.run([gep_program, "--set", f"{key}={text}", "--print-experiment"],
                          capture_output=True, text=True)
    assert done.returncode == 65, done.stderr
    line = done.stderr.strip().removeprefix("gep: ")
    return line.removeprefix(f"--set {key}={text}: ")


@pytest.mark.parametrize("key,value,text", REFUSED, ids=[f"{k}={t}" for k, _, t in REFUSED])
def test_refused_settings_in_the_files_words(gep_program, key, value, text):
    with pytest.raises(ValueError) as raised:
        GEPRegressor(runs=1, generations=2, **{key: value}).fit(GOOD_X, GOOD_Y)
    reason = _cli_reason(gep_program, key, text)
    assert str(raised.value) == f"GEPRegressor: {reason}"


def test_settings_refused_with_the_data():
    # A rule that needs the cases: a target of 0 under relative error.
    y = _with(GOOD_Y, 4, 0.0)
    with pytest.raises(ValueError, match="has the target 0"):
        GEPRegressor(error="relative", runs=1, generations=2).fit(GOOD_X, y)


def test_parameters_outside_the_file_are_checked():
    for parameters, words in [(dict(random_state=-1), "random_state"),
                              (dict(random_state=2**32), "random_state"),
                              (dict(experiments=0), "experiments"),
                              (dict(n_jobs=0), "n_jobs"),
                              (dict(max_time=-1.0), "max_time"),
                              (dict(population=object()), "population")]:
        with pytest.raises((ValueError, TypeError), match=words):
            GEPRegressor(runs=1, generations=2, **parameters).fit(GOOD_X, GOOD_Y)
    with pytest.raises(TypeError, match="unknown parameter"):
        GEPRegressor(populaton=10)
