"""The benchmark's method folder: model(est, X) in X's names, and the rule that judges a
symbolic solution."""

import sys
from pathlib import Path

import numpy as np
import pandas as pd
import pytest
import sympy
from sklearn.base import clone

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "srbench"))
import ground_truth  # noqa: E402
import regressor  # noqa: E402


def test_model_names_the_columns_of_the_frame_it_is_given():
    X = np.arange(1.0, 21.0).reshape(10, 2)
    est = clone(regressor.est).set_params(runs=2, generations=30, population=60, random_state=3)
    est.fit(X, X[:, 0] * X[:, 1])
    frame = pd.DataFrame(X, columns=["mass", "speed"])
    text = regressor.model(est, frame)
    names = {str(s) for s in sympy.sympify(text, locals={"mass": sympy.Symbol("mass"),
                                                         "speed": sympy.Symbol("speed")})
             .free_symbols}
    assert names and names <= {"mass", "speed"}
    assert regressor.model(est) == est.model_string()


# true formula, model, whether SRBench's rule calls the model a symbolic solution
RULE = [
    ("q1*q2/(4*pi*epsilon*r**2)", "q1*q2/(epsilon*r**2)", True),  # a constant ratio
    ("m*g*z", "m*g*z + 2.0 - 1.0", True),  # a constant difference
    ("m*g*z", "m*g*z*2.0", True),
    ("m*g*z", "m*g + z", False),
    ("m*g*z", "0*m", False),  # the ratio is no number
    ("sqrt(x1**2 + x2)", "sqrt(x1**2 + x2 + 1)", False),
]


@pytest.mark.parametrize("true,found,solved", RULE, ids=[f"{t} ~ {f}" for t, f, _ in RULE])
def test_the_symbolic_solution_rule(true, found, solved):
    names = ["q1", "q2", "epsilon", "r", "m", "g", "z", "x1", "x2"]
    judged = ground_truth.symbolic_solution(ground_truth.parse(true, names),
                                            ground_truth.parse(found, names), seconds=20)
    assert judged == solved


def test_generated_data_follow_the_formula_in_its_ranges():
    rng = np.random.default_rng(0)
    X, y = ground_truth.generate("m_0/sqrt(1-v**2/c**2)", {"m_0": (1, 5), "v": (1, 2),
                                                           "c": (3, 10)}, 200, rng)
    assert X.shape == (200, 3) and y.shape == (200,)
    assert X[:, 1].min() >= 1 and X[:, 1].max() <= 2 and X[:, 2].min() >= 3
    assert np.allclose(y, X[:, 0] / np.sqrt(1 - X[:, 1]**2 / X[:, 2]**2))
