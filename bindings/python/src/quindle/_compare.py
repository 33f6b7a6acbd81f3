# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""T of two groups compared: the difference, its standard error and its
test, from each table's T and T_se, computed by the C interface.
"""

from __future__ import annotations

import collections.abc
import ctypes
import math
import numbers
from typing import Any, Dict, List, Optional, Tuple

from . import _frame, _native

#: The columns ``compare`` gives, in order.
COMPARE_COLUMNS = ("T_x", "T_y", "difference", "se", "z", "p", "lo", "hi",
                   "error")


class _CompareWords(ctypes.Structure):
    x: Optional[bytes]
    y: Optional[bytes]
    uncertainty: Optional[bytes]
    level: Optional[bytes]
    _fields_ = [(name, ctypes.c_char_p)
                for name in ("x", "y", "uncertainty", "level")]


_Reals = ctypes.POINTER(ctypes.c_double)
_compare = _native._declare(
    "quindle_compare", _native._Answer, _Reals, _Reals, ctypes.c_int64,
    _Reals, _Reals, ctypes.c_int64, ctypes.c_double,
    ctypes.POINTER(_CompareWords))
_WORDS = _CompareWords(b"x", b"y", b"uncertainty=True", b"level")


def _number(value: Any, name: str, column: str) -> float:
    if value is None or _native.is_missing(value):
        return math.nan
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name}'s {column} holds {value!r}, which is not a "
                        "number")
    return float(value)


def _side(side: Any, name: str) -> Tuple[Dict[str, Optional[List[float]]],
                                         Any]:
    """T_mbit and T_se of a side (None for a column it lacks), and the
    index of its rows (None for a single row)."""
    if _frame._is_frame(side):
        index = side.index
        found = {column: (side[column].tolist()
                          if column in side.columns else None)
                 for column in ("T_mbit", "T_se")}
    elif _frame.pd is not None and isinstance(side, _frame.pd.Series):
        # A row of a result, such as result.loc[3].
        index = None
        found = {column: [side[column]] if column in side.index else None
                 for column in ("T_mbit", "T_se")}
    elif isinstance(side, collections.abc.Mapping):
        index = None
        found = {}
        for column in ("T_mbit", "T_se"):
            value = side.get(column)
            if value is None and column not in side:
                found[column] = None
            elif isinstance(value, (str, bytes)) or not isinstance(
                    value, collections.abc.Iterable):
                found[column] = [value]
            else:
                found[column] = list(value)
    else:
        raise TypeError(
            f"{name} must be rows of a result (a pandas DataFrame or Series, "
            f"or a mapping of column names to values), not "
            f"{type(side).__name__}")
    return ({column: None if values is None else
             [_number(v, name, column) for v in values]
             for column, values in found.items()}, index)


def _reals(values: Optional[List[float]]) -> Any:
    if values is None:
        return None
    return (ctypes.c_double * max(len(values), 1))(*values)


def _rows(side: Dict[str, Optional[List[float]]]) -> int:
    # A side with neither column counts as one row, so that it is refused
    # for the column it lacks rather than compared as empty.
    for values in side.values():
        if values is not None:
            return len(values)
    return 1


def compare(x: Any, y: Any, *, level: float = 0.95) -> Any:
    """T(uig) of the tables of ``x`` against those of ``y``: is the
    difference more than chance?

    Each side is rows of a result of ``tables``, ``records`` or ``openalex``
    computed with ``uncertainty=True``: a DataFrame, one row of one (a
    Series, such as ``result.loc[3]``), or a mapping of column names to
    values. Only ``T_mbit`` and ``T_se`` (the standard error of T by the
    delta method) are read. Row r of ``x`` is compared with row r of
    ``y``; a side of one row is compared with every row of the other, such
    as one year against every other.

    The two tables are taken as independent samples (different papers, as
    two years or two countries are): the difference is T of x minus T of
    y, its standard error ``se`` is sqrt(T_se(x)**2 + T_se(y)**2), ``z`` is
    the difference over that standard error and ``p`` the two-sided p of z
    in the standard normal distribution. ``lo`` and ``hi`` are the normal
    interval of the difference at ``level``. Tables that share papers
    (a year and the whole period) are not independent, and the test does
    not hold for them.

    Args:
        x, y: the two sides.
        level: the interval's level, between 0 and 1.

    Returns:
        With pandas, a DataFrame, indexed as the side of many rows:
        ``T_x`` and ``T_y`` (the two T), ``difference``, ``se``, ``lo``,
        ``hi`` (millibits, two decimals), ``z``, ``p`` and ``error`` (why
        figures are NaN, None where none is). Without pandas, a dict of
        those columns as lists. The figures are the same to the last bit
        as ``quindle_compare()`` in R gives them.

    Raises:
        ValueError: a side lacks ``T_mbit`` or ``T_se``, the numbers of
            rows pair in neither way, or ``level`` is out of range.
        TypeError: a side is no rows of a result, or holds no numbers.

    Example:
        >>> import quindle
        >>> out = quindle.compare({"T_mbit": -170.93, "T_se": 12.34},
        ...                       {"T_mbit": -150.10, "T_se": 9.87})
        >>> out["difference"][0], out["se"][0], round(out["p"][0], 4)
        (-20.83, 15.8, 0.1874)
    """
    if isinstance(level, bool) or not isinstance(level, numbers.Real):
        raise TypeError(f"level must be a number, not {level!r}")
    xs, x_index = _side(x, "x")
    ys, y_index = _side(y, "y")
    answer = _native.Answer(_compare(
        _reals(xs["T_mbit"]), _reals(xs["T_se"]), _rows(xs),
        _reals(ys["T_mbit"]), _reals(ys["T_se"]), _rows(ys), float(level),
        ctypes.byref(_WORDS)))
    answer.raise_if_refused()
    rows = len(answer.reals("difference"))
    errors: List[Optional[str]] = [None] * rows
    for row, sentence in answer.notes():
        errors[row] = sentence

    def spread(values: Optional[List[float]]) -> List[float]:
        assert values is not None
        return values * rows if len(values) == 1 else values

    out: Dict[str, Any] = {"T_x": spread(xs["T_mbit"]),
                           "T_y": spread(ys["T_mbit"])}
    for name, field in (("difference", "difference"), ("se", "se"),
                        ("z", "z"), ("p", "p"), ("lo", "low"),
                        ("hi", "high")):
        out[name] = list(answer.reals(field))
    out["error"] = errors
    if _frame.pd is None:
        return out
    index = (x_index if x_index is not None and len(x_index) == rows
             else y_index if y_index is not None and len(y_index) == rows
             else None)
    frame = _frame.pd.DataFrame(
        {name: out[name] for name in COMPARE_COLUMNS[:-1]}, index=index)
    frame["error"] = _frame.pd.Series(errors, dtype=object,
                                      index=frame.index)
    return frame
