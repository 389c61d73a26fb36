"""gep as an SRBench method: `est`, the estimator with its settings, and `model(est, X)`, the
fitted formula as a sympy-readable string in X's column names."""

import sympy

from gep import GEPRegressor

# One configuration for every problem, set by hand and not tuned: relative error, so that
# formulas of any scale score alike; the constants 1 and 2 as terminals; the functions the
# equations use most; three genes, as most of the formulas are one product or quotient.
est = GEPRegressor(
    functions="+-*/QESC",
    constants=("1=1", "2=2"),
    error="relative",
    genes=3,
    head=8,
    population=200,
    generations=300,
    runs=10,
    max_time=2 * 60 * 60,
)


def model(est, X=None):
    """The best formula, its names the columns of X when X is a frame given without the names
    the fit saw."""
    formula = est.model_string()
    if X is None or not hasattr(X, "columns") or list(X.columns) == est.names_:
        return formula
    used = est.sympy()
    mapping = {sympy.Symbol(old): sympy.Symbol(str(new))
               for old, new in zip(est.names_, X.columns)}
    return str(used.subs(mapping, simultaneous=True))
