# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""T(uig), I and R of university-industry-government tables, in millibits.

Each table is eight counts: UI, UG, IG, UIG, U, I, G and other. The figures
come from the same C++ calculation as Quindle's window, its browser page and
its command-line tool ``quindle-tables``, compiled into this package, so they
are the same to the last bit.

``tables(frame)`` adds the figures to every row of a data frame;
``run(UI=..., ...)`` computes one table.

Counts may be texts or numbers. A text is read exactly as the window reads a
field ('.' as the decimal point, white space around it ignored, blank is 0).
A number is taken as the 32-bit float nearest to it, the precision the
calculation counts in: for every whole number below 2**24 that is the number
itself, the same as typing it, and a whole number of any size is read as its
digits typed. A missing value (None, NaN, pandas' NA) is a blank field, that
is 0, as an empty cell of a spreadsheet. Infinite values, and numbers beyond
a 32-bit float's range, are refused.

A table that cannot be computed is never an exception: its ``error`` says
why, in the sentence the window shows, which names the count by its column.
Exceptions are raised only for a call that cannot be understood: a count
column missing or named twice (ValueError), or a column whose type holds no
counts, such as booleans or dates (TypeError).
"""

from __future__ import annotations

from collections.abc import Mapping
from dataclasses import dataclass
from typing import Any, Optional, Union

import numpy as np
import pandas as pd

from . import _core

__all__ = ["Result", "run", "tables", "RESULT_COLUMNS", "__version__"]

try:
    from importlib.metadata import version as _version

    __version__: str = _version("quindle")
except Exception:  # not installed as a distribution
    __version__ = "unknown"

#: The columns ``tables`` adds, in order.
RESULT_COLUMNS = ("T_mbit", "I_mbit", "R_mbit", "convergence", "iterations",
                  "error")

#: One count, as run() takes it: a text, a number (numpy's included) or a
#: missing value (None, NaN, pandas' NA).
Count = Union[str, bytes, int, float, np.integer, np.floating, None]


@dataclass(frozen=True)
class Result:
    """The figures of one table, as ``run`` returns them.

    Attributes:
        T_mbit: T(uig) in millibits, rounded to two decimals; NaN when the
            counts were refused.
        I_mbit: I (ABC->AB:AC:BC) in millibits, rounded to two decimals; NaN
            when it could not be computed.
        R_mbit: R = T + I in millibits; NaN when I could not be computed.
        convergence: the convergence value of the last fitting iteration;
            NaN when the fitting did not run.
        iterations: the fitting iterations run; None when T(uig) could not
            be computed.
        error: why the table could not be computed in full, as the window
            says it; None when it could.
    """

    T_mbit: float
    I_mbit: float
    R_mbit: float
    convergence: float
    iterations: Optional[int]
    error: Optional[str]


def _count_values(column: pd.Series, name: str) -> np.ndarray:
    """One count column in a form the native part reads: float64, int64 or
    uint64 numbers, or objects (texts, numbers, pandas' missing values)."""
    dtype = column.dtype
    if isinstance(dtype, pd.CategoricalDtype):
        column = column.astype(object)
        dtype = column.dtype
    if isinstance(dtype, np.dtype):
        if dtype.kind == "f":
            return column.to_numpy(dtype=np.float64)
        if dtype.kind == "i":
            return column.to_numpy(dtype=np.int64)
        if dtype.kind == "u":
            return column.to_numpy(dtype=np.uint64)
        if dtype.kind in "OSU":
            return column.to_numpy(dtype=object)
    elif (pd.api.types.is_string_dtype(dtype) or
          (pd.api.types.is_numeric_dtype(dtype) and
           not pd.api.types.is_bool_dtype(dtype) and
           not pd.api.types.is_complex_dtype(dtype))):
        # pandas' own types: nullable integers and floats, strings.
        return column.to_numpy(dtype=object)
    raise TypeError(
        f"column {name!r} holds values of type {dtype}, which are not "
        "counts: give each count as a number or a text")


def _frame_of(frame: Any) -> pd.DataFrame:
    if isinstance(frame, pd.DataFrame):
        return frame
    if isinstance(frame, Mapping):
        return pd.DataFrame(dict(frame))
    raise TypeError(
        "tables() takes a pandas DataFrame or a mapping of column names to "
        f"columns, not {type(frame).__name__}")


def _threads(threads: Optional[int]) -> int:
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, (int, np.integer)):
        raise TypeError(f"threads must be a whole number, not {threads!r}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    return int(threads)


def tables(frame: Union[pd.DataFrame, Mapping[Any, Any]], *,
           threads: Optional[int] = None) -> pd.DataFrame:
    """T(uig), I and R for every row of a frame of tables.

    Args:
        frame: a pandas DataFrame, or a mapping of column names to sequences
            or numpy arrays, with the eight count columns UI, UG, IG, UIG, U,
            I, G and other (found as ``quindle-tables`` finds them: in any
            order, letter case and surrounding white space ignored) and any
            other columns.
        threads: how many threads compute; by default one a core. The
            interpreter's lock is released meanwhile, and Ctrl-C stops a
            long frame.

    Returns:
        A new DataFrame: the frame's columns and index, then ``T_mbit``,
        ``I_mbit``, ``R_mbit`` and ``convergence`` (float, NaN where a
        figure is absent), ``iterations`` (pandas' nullable "Int64", NA where
        the fitting did not run) and ``error`` (the sentence, None where
        there is none). Result columns the frame already has are replaced.

    Raises:
        ValueError: a count column is missing or named twice (the message
            names every such column).
        TypeError: a count column holds no counts (booleans, dates, ...), or
            ``frame`` is neither a DataFrame nor a mapping.

    Example:
        >>> import quindle
        >>> out = quindle.tables({"year": [2020, 2021], "UI": [10, 12],
        ...     "UG": [4, 6], "IG": [3, 2], "UIG": [2, 1], "U": [50, 55],
        ...     "I": [20, 18], "G": [8, 9], "other": [0, 0]})
        >>> out[["year", "T_mbit", "I_mbit", "R_mbit", "error"]]
           year  T_mbit  I_mbit  R_mbit error
        0  2020 -170.93  103.15  -67.78  None
        1  2021 -160.73   52.24 -108.49  None
    """
    data = _frame_of(frame)
    names = [str(name) for name in data.columns]
    positions = _core.find_count_columns(names)
    columns = [_count_values(data.iloc[:, p], names[p]) for p in positions]
    T, I, R, convergence, iterations, ran, errors = _core.compute(
        columns, [names[p] for p in positions], len(data), _threads(threads))
    out = data.copy()
    out["T_mbit"] = T
    out["I_mbit"] = I
    out["R_mbit"] = R
    out["convergence"] = convergence
    out["iterations"] = pd.arrays.IntegerArray(iterations, ~ran)
    out["error"] = pd.Series(errors, index=out.index, dtype=object)
    return out


def run(*, UI: Count, UG: Count, IG: Count, UIG: Count, U: Count, I: Count,
        G: Count, other: Count) -> Result:
    """T(uig), I and R of one table.

    Each count is a text (read as the window reads a field), a number (the
    32-bit float nearest to it), or None or NaN (a blank field, 0). A
    refused count is named by its keyword in ``error``.

    Example:
        >>> import quindle
        >>> r = quindle.run(UI=10, UG=4, IG=3, UIG=2, U=50, I=20, G=8,
        ...                 other=0)
        >>> r.T_mbit, r.I_mbit, r.R_mbit, r.iterations, r.error
        (-170.93, 103.15, -67.78, 33, None)
    """
    given = {"UI": UI, "UG": UG, "IG": IG, "UIG": UIG, "U": U, "I": I,
             "G": G, "other": other}
    columns = []
    for name in _core.CELL_NAMES:
        value = given[name]
        if not pd.api.types.is_scalar(value):
            raise TypeError(f"{name} must be one count (a number, a text or "
                            f"None), not {type(value).__name__}")
        columns.append([value])
    T, I_, R, convergence, iterations, ran, errors = _core.compute(
        columns, list(_core.CELL_NAMES), 1, 1)
    return Result(T_mbit=float(T[0]), I_mbit=float(I_[0]), R_mbit=float(R[0]),
                  convergence=float(convergence[0]),
                  iterations=int(iterations[0]) if ran[0] else None,
                  error=errors[0])
