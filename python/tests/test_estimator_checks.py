"""scikit-learn's own checks of an estimator, every one of them."""

from sklearn.utils.estimator_checks import check_estimator

from gep import GEPRegressor


def test_scikit_learn_checks_pass():
    # Small experiments: the checks fit dozens of times.
    check_estimator(GEPRegressor(runs=3, generations=20))
