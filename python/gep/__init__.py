"""gep: symbolic regression by gene expression programming, on the engine of the gep programs.

    from gep import GEPRegressor
    model = GEPRegressor(random_state=1).fit(X, y)
    model.model_string(), model.predict(X)
"""

from .regressor import GEPRegressor

__all__ = ["GEPRegressor"]
