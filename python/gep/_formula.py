"""Chromosomes' expression trees as formulas in the data's column names: a text that sympy
reads, and its size."""

import keyword
import re

import sympy

# Operators and calls by the engine's function symbols; % is the remainder of the division
# truncated toward zero, which sympy has no name for.
_BINARY = {"*": "*", "/": "/", "+": "+", "-": "-"}
_CALLS = {"Q": "sqrt", "F": "floor", "T": "ceiling", "E": "exp", "L": "log", "S": "sin",
          "C": "cos"}


class rem(sympy.Function):  # noqa: N801 - the name formulas are written with
    """The remainder of x / y truncated toward zero, of whole operands: the function %."""


def symbol_names(columns):
    """The names formulas give the columns: each as it is when it is a Python identifier that
    is not a keyword, otherwise with its other characters as underscores, made unique."""
    names = []
    taken = set()
    for column in columns:
        name = str(column)
        if not name.isidentifier() or keyword.iskeyword(name):
            name = re.sub(r"\W", "_", name)
            if not name or name[0].isdigit() or keyword.iskeyword(name):
                name = "_" + name
        base, number = name, 1
        while name in taken:
            name = f"{base}_{number}"
            number += 1
        taken.add(name)
        names.append(name)
    return names


def _number(value):
    text = repr(float(value))
    return f"({text})" if value < 0 else text


def gene_text(nodes, leaves, index=0):
    """The infix of a gene's tree from node `index`: nodes are (symbol, left, right) with -1
    for no child; leaves maps a terminal's symbol to its text."""
    symbol, left, right = nodes[index]
    if left < 0:
        return leaves[symbol]
    x = gene_text(nodes, leaves, left)
    if symbol in _CALLS:
        return f"{_CALLS[symbol]}({x})"
    if symbol == "N":
        return f"(-{x})"
    if symbol == "I":
        return f"(1/{x})"
    y = gene_text(nodes, leaves, right)
    if symbol in _BINARY:
        return f"({x} {_BINARY[symbol]} {y})"
    if symbol == "P":
        return f"({x}**{y})"
    if symbol == "%":
        return f"rem({x}, {y})"
    raise ValueError(f"unknown function {symbol!r}")


def _strip(text):
    """Without one pair of outer parentheses that enclose the whole text."""
    if not (text.startswith("(") and text.endswith(")")):
        return text
    depth = 0
    for i, c in enumerate(text):
        depth += c == "("
        depth -= c == ")"
        if depth == 0 and i < len(text) - 1:
            return text
    return text[1:-1]


def chromosome_text(genes, leaves):
    """The genes' infixes linked by addition, as the engine links them."""
    return " + ".join(_strip(gene_text(nodes, leaves)) for nodes in genes)


def chromosome_size(genes):
    """The nodes of the expressed trees and the additions that link them."""
    return sum(len(nodes) for nodes in genes) + len(genes) - 1


def leaves_of(letters, names, constants):
    """Terminal symbol to text: each variable letter its column's name, each constant
    ("S=VALUE") its value."""
    leaves = dict(zip(letters, names))
    for constant in constants:
        symbol, _, value = str(constant).partition("=")
        leaves[symbol] = _number(float(value))
    return leaves


def to_sympy(text, names):
    """The formula text as a sympy expression, each name a symbol."""
    local = {name: sympy.Symbol(name) for name in names}
    local["rem"] = rem
    return sympy.parse_expr(text, local_dict=local)
