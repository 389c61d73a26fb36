"""scikit-learn's own checks of an estimator, every one of them."""

from sklearn.utils.estimator_checks import check_estimator

from gep import GEPRegressor


def test_scikit_learn_checks_pass():
    # With the defaults: check_regressors_train also wants R^2 above 0.5 on its own problem.
    check_estimator(GEPRegressor())
