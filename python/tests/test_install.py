"""cmake --install puts a package that Debian's interpreter imports and fits with."""

import os
import subprocess
import sys

import pytest


def test_the_installed_package_fits(tmp_path):
    build = os.environ.get("GEP_BUILD")
    if not build:
        pytest.skip("GEP_BUILD (the build folder) not set")
    subprocess.run(["cmake", "--install", build, "--prefix", str(tmp_path)], check=True,
                   stdout=subprocess.DEVNULL)
    packages = list(tmp_path.glob("lib/python3*/dist-packages"))
    assert len(packages) == 1
    program = ("import gep, numpy as np; X = np.arange(1.0, 11.0).reshape(-1, 1); "
               "m = gep.GEPRegressor(random_state=1, runs=5).fit(X, X[:, 0] ** 2); "
               "print(gep.__file__); print(m.sympy())")
    done = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True,
                          cwd=tmp_path, env=dict(os.environ, PYTHONPATH=str(packages[0])),
                          check=True)
    where, formula = done.stdout.split()
    assert where.startswith(str(packages[0]))
    assert formula == "x0**2"
