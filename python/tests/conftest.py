"""Paths the tests take from the build: the programs the regressor is held against."""

import os
import shutil

import pytest


def _program(variable, name):
    path = os.environ.get(variable) or shutil.which(name)
    if not path:
        pytest.skip(f"{name} not found: set {variable}")
    return path


@pytest.fixture(scope="session")
def gep_study():
    return _program("GEP_STUDY", "gep-study")


@pytest.fixture(scope="session")
def gep_program():
    return _program("GEP", "gep")
