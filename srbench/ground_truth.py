"""The ground-truth track as SRBench runs it, on Feynman equations generated here from their
published formulas and variable ranges: points drawn uniformly in the ranges, 75% to fit and
25% held out, no noise; a fit is a symbolic solution when the difference between the true
formula and the model, or their ratio, simplifies by sympy to a constant (not 0 for the ratio),
and its R^2 is taken on the held-out points.

Usage: PYTHONPATH=build/python /usr/bin/python3 srbench/ground_truth.py [--seeds N]
    [--points N] [--equations I.12.1,...] [--max-time S] [--out results.csv] [--table table.md]
"""

import argparse
import csv
import signal
import sys
import time
from pathlib import Path

import numpy as np
import sympy
from sklearn.base import clone
from sklearn.metrics import r2_score

sys.path.insert(0, str(Path(__file__).resolve().parent))
from regressor import est, model  # noqa: E402

# A representative subset of the Feynman equations: (name, formula, {variable: (low, high)}),
# the formulas and ranges as published; chosen across the kinds of formula the set holds
# (products, quotients, sums, powers, square roots, exponentials, sines).
FEYNMAN = [
    ("I.6.2a", "exp(-theta**2/2)/sqrt(2*pi)", {"theta": (1, 3)}),
    ("I.6.2", "exp(-(theta/sigma)**2/2)/(sqrt(2*pi)*sigma)", {"sigma": (1, 3), "theta": (1, 3)}),
    ("I.8.14", "sqrt((x2-x1)**2+(y2-y1)**2)",
     {"x1": (1, 5), "x2": (1, 5), "y1": (1, 5), "y2": (1, 5)}),
    ("I.10.7", "m_0/sqrt(1-v**2/c**2)", {"m_0": (1, 5), "v": (1, 2), "c": (3, 10)}),
    ("I.12.1", "mu*Nn", {"mu": (1, 5), "Nn": (1, 5)}),
    ("I.12.2", "q1*q2/(4*pi*epsilon*r**2)",
     {"q1": (1, 5), "q2": (1, 5), "epsilon": (1, 5), "r": (1, 5)}),
    ("I.12.5", "q2*Ef", {"q2": (1, 5), "Ef": (1, 5)}),
    ("I.12.11", "q*(Ef+B*v*sin(theta))",
     {"q": (1, 5), "Ef": (1, 5), "B": (1, 5), "v": (1, 5), "theta": (1, 5)}),
    ("I.13.4", "1/2*m*(v**2+u**2+w**2)", {"m": (1, 5), "v": (1, 5), "u": (1, 5), "w": (1, 5)}),
    ("I.14.3", "m*g*z", {"m": (1, 5), "g": (1, 5), "z": (1, 5)}),
    ("I.14.4", "1/2*k_spring*x**2", {"k_spring": (1, 5), "x": (1, 5)}),
    ("I.15.10", "m_0*v/sqrt(1-v**2/c**2)", {"m_0": (1, 5), "v": (1, 2), "c": (3, 10)}),
    ("I.18.4", "(m1*r1+m2*r2)/(m1+m2)", {"m1": (1, 5), "m2": (1, 5), "r1": (1, 5), "r2": (1, 5)}),
    ("I.25.13", "q/C", {"q": (1, 5), "C": (1, 5)}),
    ("I.27.6", "1/(1/d1+n/d2)", {"d1": (1, 5), "d2": (1, 5), "n": (1, 5)}),
    ("I.29.4", "omega/c", {"omega": (1, 10), "c": (1, 10)}),
    ("I.34.8", "q*v*B/p", {"q": (1, 5), "v": (1, 5), "B": (1, 5), "p": (1, 5)}),
    ("I.34.27", "(h/(2*pi))*omega", {"omega": (1, 5), "h": (1, 5)}),
    ("I.39.1", "3/2*pr*V", {"pr": (1, 5), "V": (1, 5)}),
    ("I.43.31", "mob*kb*T", {"mob": (1, 5), "T": (1, 5), "kb": (1, 5)}),
    ("I.47.23", "sqrt(gamma*pr/rho)", {"gamma": (1, 5), "pr": (1, 5), "rho": (1, 5)}),
    ("I.48.2", "m*c**2/sqrt(1-v**2/c**2)", {"m": (1, 5), "v": (1, 2), "c": (3, 10)}),
    ("II.3.24", "Pwr/(4*pi*r**2)", {"Pwr": (1, 5), "r": (1, 5)}),
    ("II.4.23", "q/(4*pi*epsilon*r)", {"q": (1, 5), "epsilon": (1, 5), "r": (1, 5)}),
    ("II.8.31", "epsilon*Ef**2/2", {"epsilon": (1, 5), "Ef": (1, 5)}),
    ("II.27.18", "epsilon*Ef**2", {"epsilon": (1, 5), "Ef": (1, 5)}),
    ("II.34.2a", "q*v/(2*pi*r)", {"q": (1, 5), "v": (1, 5), "r": (1, 5)}),
    ("II.38.14", "Y/(2*(1+sigma))", {"Y": (1, 5), "sigma": (1, 5)}),
    ("III.12.43", "n*(h/(2*pi))", {"n": (1, 5), "h": (1, 5)}),
    ("III.15.27", "2*pi*alpha/(n*d)", {"alpha": (1, 5), "n": (1, 5), "d": (1, 5)}),
]

# SRBench 1.0's rates of symbolic solutions on the noise-free ground-truth problems.
PUBLISHED = [("AI Feynman", 52.6), ("GP-GOMEA", 27.1), ("AFP-FE", 26.2), ("DSR", 19.7),
             ("Operon", 16.0), ("gplearn", 15.5)]


def parse(text, names):
    return sympy.parse_expr(text, local_dict={n: sympy.Symbol(n) for n in names})


class _Slow(Exception):
    pass


def _alarm(_signum, _frame):
    raise _Slow()


def is_constant(expression, seconds):
    """Whether sympy simplifies the expression to a number within `seconds`; a timeout is no."""
    previous = signal.signal(signal.SIGALRM, _alarm)
    signal.alarm(seconds)
    try:
        simplified = sympy.simplify(expression)
        return not simplified.free_symbols and simplified.is_finite is not False
    except (_Slow, RecursionError, TypeError, ValueError, ZeroDivisionError):
        return False
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


def symbolic_solution(true, found, seconds=60):
    """SRBench's rule: true - found or true / found is a constant, the ratio not 0."""
    if found.has(sympy.zoo, sympy.nan, sympy.oo, -sympy.oo):
        return False
    if is_constant(true - found, seconds):
        return True
    ratio = true / found
    return is_constant(ratio, seconds) and sympy.simplify(ratio) != 0


def generate(formula, ranges, points, rng):
    names = list(ranges)
    X = np.column_stack([rng.uniform(low, high, points) for low, high in ranges.values()])
    function = sympy.lambdify([sympy.Symbol(n) for n in names], parse(formula, names), "numpy")
    return X, np.asarray(function(*X.T), dtype=float) * np.ones(points)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seeds", type=int, default=3)
    parser.add_argument("--points", type=int, default=1000)
    parser.add_argument("--equations", default="")
    parser.add_argument("--max-time", type=float, default=None)
    parser.add_argument("--out", default="ground-truth.csv")
    parser.add_argument("--table", default=None)
    args = parser.parse_args()
    import pandas as pd

    chosen = [e for e in FEYNMAN if not args.equations or e[0] in args.equations.split(",")]
    rows = []
    for name, formula, ranges in chosen:
        names = list(ranges)
        true = parse(formula, names)
        for seed in range(1, args.seeds + 1):
            rng = np.random.default_rng(seed)
            X, y = generate(formula, ranges, args.points, rng)
            order = rng.permutation(args.points)
            train, test = order[:args.points * 3 // 4], order[args.points * 3 // 4:]
            frame = pd.DataFrame(X, columns=names)
            regressor = clone(est).set_params(random_state=seed)
            if args.max_time is not None:
                regressor.set_params(max_time=args.max_time)
            start = time.perf_counter()
            regressor.fit(frame.iloc[train], y[train])
            seconds = time.perf_counter() - start
            text = model(regressor, frame)
            prediction = regressor.predict(frame.iloc[test])
            r2 = r2_score(y[test], prediction) if np.all(np.isfinite(prediction)) else -np.inf
            solved = symbolic_solution(true, parse(text, names))
            rows.append((name, seed, solved, r2, seconds, text))
            print(f"{name} seed {seed}: {'solved' if solved else 'not solved'}, "
                  f"R^2 {r2:.6f}, {seconds:.1f} s: {text}", flush=True)
    with open(args.out, "w", newline="") as out:
        writer = csv.writer(out)
        writer.writerow(["problem", "seed", "symbolic_solution", "r2_test", "seconds", "model"])
        writer.writerows(rows)
    if args.table:
        Path(args.table).write_text(table(rows, len(chosen), args))


def table(rows, problems, args):
    solved = sum(r[2] for r in rows)
    accurate = sum(r[3] > 0.999 for r in rows)
    r2 = sorted(r[3] for r in rows)
    lines = [f"Noise-free, {problems} Feynman problems x {args.seeds} seeds, {args.points} "
             "points each (75% fit, 25% held out).", "",
             "| Method | Symbolic solution rate (%) |", "|---|---|",
             f"| **gep** (this run) | **{100 * solved / len(rows):.1f}** |"]
    lines += [f"| {method} (SRBench 1.0) | {rate} |" for method, rate in PUBLISHED]
    lines += ["", f"gep: {solved} of {len(rows)} fits symbolic solutions; R^2 > 0.999 on the "
              f"held-out points in {accurate}; median R^2 {r2[len(r2) // 2]:.4f}.", ""]
    lines += ["| Problem | Solved seeds | Median R^2 (held out) |", "|---|---|---|"]
    for name in dict.fromkeys(r[0] for r in rows):
        mine = [r for r in rows if r[0] == name]
        values = sorted(r[3] for r in mine)
        lines.append(f"| {name} | {sum(r[2] for r in mine)}/{len(mine)} | "
                     f"{values[len(values) // 2]:.4f} |")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    main()
