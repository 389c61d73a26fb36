"""GEPRegressor: the gep engine as a scikit-learn regressor.

Every key of experiment files is a parameter with the same name and classic default, read from
the engine's own table of keys, so a setting the engine gains is a parameter here too. The data
gives the variables and the cases; the settings reach the engine as the lines of an experiment
file, so they meet the same rules, and refusals the same words.
"""

import inspect
import json
import math
import numbers
import os
import warnings

import numpy as np
import pandas as pd
from sklearn.base import BaseEstimator, RegressorMixin
from sklearn.utils import check_random_state
from sklearn.utils.validation import check_is_fitted

from . import _core
from . import _formula

# Keys whose values come from the data, not from a parameter: the variables, the target formula,
# and every key of cases (those to fit and any held out).
_FROM_DATA = ("variables", "target")
_DATA_KIND = "cases"
_LARGEST_SEED = 2**32 - 1
_LETTERS = "abcdefghijklmnopqrstuvwxyz"
# Values beyond it in magnitude fail in the engine.
_VALUE_LIMIT = 1.797693e308


def _default(value):
    # scikit-learn wants immutable defaults: lists become tuples.
    return tuple(value) if isinstance(value, list) else value


# (key, default) of every setting a parameter gives, in the files' order.
SETTINGS = tuple((key, _default(value)) for key, kind, value, _least, _later in _core.settings()
                 if key not in _FROM_DATA and kind != _DATA_KIND)

# The parameters that are not settings, with their defaults.
OWN_PARAMETERS = (
    ("experiments", 1),
    ("random_state", None),
    ("n_jobs", None),
    ("max_time", None),
    ("verbose", 0),
)


def _toml(key, value):
    """A parameter's value in TOML syntax, as an experiment file would give it."""
    if isinstance(value, (bool, np.bool_)):
        return "true" if value else "false"
    if isinstance(value, numbers.Integral):
        return str(int(value))
    if isinstance(value, numbers.Real):
        value = float(value)
        if math.isnan(value):
            return "nan"
        if math.isinf(value):
            return "inf" if value > 0 else "-inf"
        return repr(value)
    if isinstance(value, str):
        return json.dumps(value)
    if isinstance(value, (list, tuple, np.ndarray)):
        return "[" + ", ".join(_toml(key, item) for item in value) + "]"
    raise TypeError(f"GEPRegressor: {key}: {type(value).__name__} {value!r} is no value of an "
                    "experiment file")


class GEPRegressor(RegressorMixin, BaseEstimator):
    """Symbolic regression by gene expression programming on the gep engine.

    Parameters: every key of experiment files (``runs``, ``generations``, ``population``,
    ``genes``, ``head``, ``functions``, ...) with its classic default, except those the data
    gives (``cases``, ``cases_file``, ``variables``, ``target``); lists as tuples. Then:

    experiments : int, default 1
        Experiments to run, on seeds random_state, random_state + 1, ...; the best run of all
        is kept.
    random_state : int, RandomState or None, default None
        The first seed (0 to 4294967295): the same settings and seed give the formula
        ``gep-study`` gives. None draws one from numpy's global generator.
    n_jobs : int or None, default None
        Experiments run at once on threads of their own (None: 1, -1: every processor); the
        result does not depend on it.
    max_time : float or None, default None
        Seconds after which the fit stops at the next generation, keeping the runs finished.
    verbose : int, default 0
        Above 0, a progress line on standard error every second.

    Attributes after fit: ``best_chromosome_``, ``best_fitness_``, ``max_fitness_``,
    ``runs_`` (every run's result), ``pareto_front_`` (runs' bests: size against error),
    ``stopped_`` (max_time ended the fit), ``seeds_``, ``variables_`` (the columns used),
    ``formula_infix_`` (the expressed genes as the solutions listing writes them).
    """

    def __init__(self, **params):
        unknown = set(params) - {name for name, _ in SETTINGS + OWN_PARAMETERS}
        if unknown:
            raise TypeError(f"GEPRegressor: unknown parameter {sorted(unknown)[0]}")
        for name, default in SETTINGS + OWN_PARAMETERS:
            setattr(self, name, params.get(name, default))

    __init__.__signature__ = inspect.Signature(
        [inspect.Parameter("self", inspect.Parameter.POSITIONAL_OR_KEYWORD)] +
        [inspect.Parameter(name, inspect.Parameter.KEYWORD_ONLY, default=default)
         for name, default in SETTINGS + OWN_PARAMETERS])

    # The settings as the lines of an experiment file.
    def _settings_toml(self):
        lines = []
        for key, _ in SETTINGS:
            value = getattr(self, key)
            if value is not None:
                lines.append(f"{key} = {_toml(key, value)}")
        return "\n".join(lines) + "\n"

    def _seeds(self):
        experiments = self.experiments
        if (not isinstance(experiments, numbers.Integral) or isinstance(experiments, bool)
                or experiments < 1):
            raise ValueError(f"GEPRegressor: experiments must be a whole number of at least 1, "
                             f"not {experiments!r}")
        if self.random_state is None or isinstance(self.random_state, np.random.RandomState):
            first = int(check_random_state(self.random_state).randint(
                0, _LARGEST_SEED + 2 - experiments, dtype=np.int64))
        elif (isinstance(self.random_state, numbers.Integral)
              and not isinstance(self.random_state, bool)):
            first = int(self.random_state)
            if not 0 <= first <= _LARGEST_SEED - experiments + 1:
                raise ValueError(f"GEPRegressor: random_state must be a seed from 0 to "
                                 f"{_LARGEST_SEED - experiments + 1} for {experiments} "
                                 f"experiment(s), not {first}")
        else:
            raise ValueError(f"GEPRegressor: random_state must be a seed, a RandomState or "
                             f"None, not {self.random_state!r}")
        return [first + i for i in range(int(experiments))]

    def _jobs(self):
        jobs = self.n_jobs
        if jobs is None:
            return 1
        if not isinstance(jobs, numbers.Integral) or isinstance(jobs, bool) or jobs == 0:
            raise ValueError(f"GEPRegressor: n_jobs must be a whole number other than 0, or "
                             f"None, not {jobs!r}")
        return int(jobs) if jobs > 0 else max(1, (os.cpu_count() or 1) + 1 + int(jobs))

    def _letters(self):
        """The letters free for variables: those no constant takes."""
        constants = self.constants if self.constants is not None else ()
        taken = {str(c).partition("=")[0] for c in constants}
        return "".join(letter for letter in _LETTERS if letter not in taken)

    def _choose_columns(self, X, y, room):
        """All columns when they fit in `room` variables; otherwise the `room` most correlated
        with y (by the absolute Pearson correlation), in their order."""
        columns = X.shape[1]
        if columns <= room:
            return list(range(columns))
        centred = X - X.mean(axis=0)
        spread = np.sqrt((centred**2).sum(axis=0) * ((y - y.mean())**2).sum())
        with np.errstate(invalid="ignore", divide="ignore"):
            strength = np.abs(centred.T @ (y - y.mean())) / spread
        strength = np.nan_to_num(strength, nan=0.0)
        chosen = np.argsort(-strength, kind="stable")[:room]
        return sorted(int(c) for c in chosen)

    def fit(self, X, y):
        """Runs the experiments on the data: X's columns are the variables, y the targets."""
        settings = self._settings_toml()
        X, y = self._validate_data(X, y, dtype=np.float64, y_numeric=True)
        if X.shape[0] < 2:
            raise ValueError(f"GEPRegressor: one sample is too few to fit; give at least 2 "
                             f"(n_samples = {X.shape[0]})")
        if np.all(y == y[0]):
            raise ValueError(f"GEPRegressor: y is constant (every target is {y[0]!r}): there "
                             "is nothing to fit")
        seeds = self._seeds()
        jobs = self._jobs()
        names = getattr(self, "feature_names_in_", None)
        names = list(names) if names is not None else [f"x{i}" for i in range(X.shape[1])]
        letters = self._letters()
        columns = self._choose_columns(X, y, len(letters))
        if not columns:
            raise ValueError("GEPRegressor: constants: no letter is left for a variable")
        letters = letters[:len(columns)]
        # Read with one variable that no constant takes, before the data gives them all.
        settings += f'variables = "{letters[0]}"\n'
        used = np.ascontiguousarray(X[:, columns])
        max_time = None if self.max_time is None else float(self.max_time)
        columns_named = ", ".join(f"{letter} is {names[c]}" for letter, c in zip(letters, columns))

        def warn(warning):
            warnings.warn(f"GEPRegressor: {warning} ({columns_named})", RuntimeWarning,
                          stacklevel=3)

        runs, stopped, max_fitness = _core.fit(settings, letters, used, np.ascontiguousarray(y),
                                               seeds, jobs, max_time, int(self.verbose or 0),
                                               warn)
        table = [(seed, run, solved, fitness, chromosome.decode())
                 for seed, seed_runs in zip(seeds, runs)
                 for run, (solved, fitness, chromosome) in enumerate(seed_runs)]
        if not table:
            raise TimeoutError(f"GEPRegressor: max_time of {self.max_time} s passed before the "
                               "first run ended; nothing to keep")
        self._settings_ = settings
        self._letters_ = letters
        self._constants_ = tuple(self.constants or ())
        self.seeds_ = seeds
        self.variables_ = columns
        self.names_ = _formula.symbol_names(names)
        self.stopped_ = bool(stopped)
        self.max_fitness_ = max_fitness
        self.runs_ = pd.DataFrame(table, columns=["seed", "run", "solved_at", "best_fitness",
                                                  "best_chromosome"])
        self.runs_["solved_at"] = self.runs_["solved_at"].astype("Int64")
        # The first run of the highest fitness, in the order of seeds and runs.
        best = max(range(len(table)), key=lambda i: (table[i][3], -i))
        self.best_fitness_ = table[best][3]
        self.best_chromosome_ = table[best][4]
        self.formula_infix_, _ = _core.formula(settings, letters, self.best_chromosome_)
        # Under linear scaling a chromosome stands for A + B f, its line on the training data.
        self._lines_ = {}
        if self.linear_scaling:
            for chromosome in dict.fromkeys(row[4] for row in table):
                self._lines_[chromosome] = _core.line(settings, letters, chromosome, used,
                                                      np.ascontiguousarray(y))
        self.pareto_front_ = self._pareto_front(used, y, [row[4] for row in table])
        return self

    def _genes(self, chromosome):
        return _core.formula(self._settings_, self._letters_, chromosome)[1]

    def _text(self, chromosome):
        names = [self.names_[c] for c in self.variables_]
        leaves = _formula.leaves_of(self._letters_, names, self._constants_)
        text = _formula.chromosome_text(self._genes(chromosome), leaves)
        if chromosome in self._lines_:
            line = self._lines_[chromosome]
            return f"{line[0]!r} + {line[1]!r}*({text})" if line is not None else "nan"
        return text

    def _values(self, chromosome, X):
        """The chromosome's values at X's rows (the columns used), scaled by its line under
        linear scaling, as the engine scores it."""
        values = _core.evaluate(self._settings_, self._letters_, chromosome, X)
        if chromosome in self._lines_:
            line = self._lines_[chromosome]
            if line is None:
                return np.full(values.shape, np.nan)
            # The product rounded, then the sum, as the engine scales.
            with np.errstate(over="ignore", invalid="ignore"):
                values = line[0] + line[1] * values
            values[~(np.abs(values) <= _VALUE_LIMIT)] = np.nan
        return values

    def _pareto_front(self, X, y, chromosomes):
        """Each distinct best of a run that no other beats in both size and mean squared error
        on the training data, smallest first."""
        rows = []
        for chromosome in dict.fromkeys(chromosomes):
            values = self._values(chromosome, X)
            with np.errstate(over="ignore", invalid="ignore"):
                error = float(np.mean((values - y)**2))
            error = error if math.isfinite(error) else math.inf
            rows.append((_formula.chromosome_size(self._genes(chromosome)), error, chromosome))
        rows.sort(key=lambda row: (row[0], row[1]))
        front = []
        for size, error, chromosome in rows:
            if not front or error < front[-1][1]:
                front.append((size, error, chromosome))
        return pd.DataFrame([(size, error, self._text(c), c) for size, error, c in front],
                            columns=["size", "mse", "formula", "chromosome"])

    def predict(self, X):
        """The best formula's value at every row of X; NaN where the engine's functions fail
        (a division by 0, the square root of a negative number, an overflow)."""
        check_is_fitted(self, "best_chromosome_")
        X = self._validate_data(X, dtype=np.float64, reset=False)
        used = np.ascontiguousarray(X[:, self.variables_])
        return self._values(self.best_chromosome_, used)

    def model_string(self):
        """The best formula as a text sympy reads, in the data's column names."""
        check_is_fitted(self, "best_chromosome_")
        return self._text(self.best_chromosome_)

    def sympy(self, simplify=False):
        """The best formula as a sympy expression; simplified by sympy.simplify when asked,
        which may take long for a large formula."""
        import sympy
        expression = _formula.to_sympy(self.model_string(), self.names_)
        return sympy.simplify(expression) if simplify else expression

    def latex(self, simplify=False):
        """The best formula in LaTeX, as sympy writes it."""
        import sympy
        return sympy.latex(self.sympy(simplify))

    def experiment_toml(self, X=None, y=None):
        """The settings as an experiment file; with the data a fit took (X, y), the whole
        experiment of the fit, its cases the rows and columns it used, for gep and gep-study."""
        if X is None and y is None:
            return _core.experiment_toml(self._settings_toml(), "", None, None)
        check_is_fitted(self, "best_chromosome_")
        X, y = self._validate_data(X, y, dtype=np.float64, y_numeric=True, reset=False)
        used = np.ascontiguousarray(X[:, self.variables_])
        return _core.experiment_toml(self._settings_, self._letters_, used,
                                     np.ascontiguousarray(y))
