# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""A result in the long, tidy form of model summaries: one row a table and
figure (tidy), or one row a table with its fit (glance), in the column
names researchers know from R's model summaries.
"""

from __future__ import annotations

import collections.abc
import math
from typing import Any, Dict, List, Optional, Tuple

from . import _frame, _native
from ._figures import RESULT_COLUMNS
from ._records import RECORD_COUNT_COLUMNS

#: The columns ``tidy`` gives after a table's labels.
TIDY_COLUMNS = ("term", "estimate", "std.error", "statistic", "p.value",
                "conf.low", "conf.high")
#: The columns ``glance`` gives after a table's labels.
GLANCE_COLUMNS = ("statistic", "p.value", "df", "convergence", "iterations",
                  "error")

# Every column a result adds: a label is any other column but the counts.
_FIGURE_COLUMNS = set(RESULT_COLUMNS) | {
    "T_se", "I_se", "G2", "p", "T_mm", "T_lo", "T_hi", "I_lo", "I_hi",
    "R_lo", "R_hi", "T_pct_lo", "T_pct_hi", "I_pct_lo", "I_pct_hi",
    "R_pct_lo", "R_pct_hi", "seed"}
_COUNT_COLUMNS = {name.lower() for name in RECORD_COUNT_COLUMNS}
_COMPARE_COLUMNS = ("difference", "se", "z", "p", "lo", "hi")

# Each term's columns: estimate, standard error, statistic, p, the interval.
_TERMS = (("T", "T_mbit", "T_se", None, None, "T_lo", "T_hi"),
          ("I", "I_mbit", "I_se", "G2", "p", "I_lo", "I_hi"),
          ("R", "R_mbit", None, None, None, "R_lo", "R_hi"))


def _columns(result: Any, function: str) -> Tuple[Dict[str, List[Any]], Any]:
    """The result's columns as lists, and its index (None without pandas)."""
    if _frame._is_frame(result):
        return ({str(label): result[label].tolist()
                 for label in result.columns}, result.index)
    if isinstance(result, collections.abc.Mapping):
        columns = {str(label): list(values)
                   for label, values in result.items()}
        if len({len(values) for values in columns.values()}) > 1:
            raise ValueError(f"{function}() takes columns of one length")
        return columns, None
    raise TypeError(f"{function}() takes a result of quindle (a pandas "
                    f"DataFrame or a mapping of columns), not "
                    f"{type(result).__name__}")


def _number(value: Any) -> float:
    if value is None or _native.is_missing(value):
        return math.nan
    return float(value)


def _is_comparison(columns: Dict[str, List[Any]]) -> bool:
    return all(name in columns for name in ("T_x", "T_y", *_COMPARE_COLUMNS))


def _labels(columns: Dict[str, List[Any]]) -> List[str]:
    return [name for name in columns if name not in _FIGURE_COLUMNS and
            name.strip().lower() not in _COUNT_COLUMNS]


def _needs(columns: Dict[str, List[Any]], function: str) -> None:
    if "T_mbit" not in columns:
        raise ValueError(
            f"{function}() takes a result of tables(), records() or "
            "openalex() with the actors U, I and G; measures() gives tables "
            "of more actors one row a figure")


def _frame_of(out: Dict[str, List[Any]], rows: int) -> Any:
    if _frame.pd is None:
        return out
    frame = _frame.pd.DataFrame({name: values for name, values in out.items()},
                                index=_frame.pd.RangeIndex(rows))
    return frame


def tidy(result: Any) -> Any:
    """A result one row a table and figure, in the names of R's tidy model
    summaries.

    Args:
        result: what ``tables``, ``records`` or ``openalex`` gave (with or
            without ``uncertainty=True`` and ``bootstrap``), or what
            ``compare`` gave.

    Returns:
        A new DataFrame (without pandas, a dict of lists) with the result's
        label columns (every column but the counts and the figures, such as
        ``year``), then ``term`` ("T", "I" or "R"), ``estimate`` (the
        figure, millibits), ``std.error`` (``T_se``, ``I_se``; none for R),
        ``statistic`` and ``p.value`` (``G2`` and ``p``, the test of I),
        ``conf.low`` and ``conf.high`` (the bootstrap's BCa interval). A
        figure the result does not hold is NaN; a table that could not be
        computed keeps its rows, NaN, and ``glance`` gives its error. The
        rows go table by table, T, I and R in turn.

        Of ``compare``'s result, one row a comparison: ``term``
        "difference", ``estimate``, ``std.error``, ``statistic`` (z),
        ``p.value``, ``conf.low`` and ``conf.high``.

    Example:
        >>> import quindle
        >>> out = quindle.tables({"year": [2020], "UI": [10], "UG": [4],
        ...     "IG": [3], "UIG": [2], "U": [50], "I": [20], "G": [8],
        ...     "other": [0]}, uncertainty=True)
        >>> long = quindle.tidy(out)
        >>> list(long["term"]), list(long["estimate"])
        (['T', 'I', 'R'], [-170.93, 103.15, -67.78])
    """
    columns, _ = _columns(result, "tidy")
    if _is_comparison(columns):
        rows = len(columns["difference"])
        compared: Dict[str, List[Any]] = {"term": ["difference"] * rows}
        for name, column in zip(TIDY_COLUMNS[1:], _COMPARE_COLUMNS):
            compared[name] = [_number(v) for v in columns[column]]
        return _frame_of(compared, rows)
    _needs(columns, "tidy")
    tables = len(columns["T_mbit"])
    labels = _labels(columns)
    out: Dict[str, List[Any]] = {name: [] for name in labels}
    out.update((name, []) for name in TIDY_COLUMNS)
    for row in range(tables):
        for term in _TERMS:
            for name in labels:
                out[name].append(columns[name][row])
            out["term"].append(term[0])
            for figure, source in zip(TIDY_COLUMNS[1:], term[1:]):
                out[figure].append(
                    _number(columns[source][row])
                    if source is not None and source in columns else math.nan)
    frame = _frame_of(out, 3 * tables)
    if _frame.pd is not None and _frame._is_frame(result):
        # Each label keeps its column's type (a nullable integer, a date).
        for name in labels:
            frame[name] = result[name].repeat(3).to_numpy()
    return frame


def glance(result: Any) -> Any:
    """A result one row a table: its fit to the two-way margins and its
    test, in the names of R's one-row model summaries.

    Args:
        result: what ``tables``, ``records`` or ``openalex`` gave.

    Returns:
        A new DataFrame (without pandas, a dict of lists) with the result's
        label columns, then ``statistic`` (``G2``, the likelihood-ratio
        statistic of I, NaN without ``uncertainty=True``), ``p.value``
        (``p``), ``df`` (1, the degrees of freedom of the test),
        ``convergence``, ``iterations`` and ``error``, in the result's
        order of tables and with its index.
    """
    columns, _ = _columns(result, "glance")
    _needs(columns, "glance")
    tables = len(columns["T_mbit"])
    labels = _labels(columns)
    out: Dict[str, List[Any]] = {name: list(columns[name]) for name in labels}
    out["statistic"] = [_number(v) for v in columns.get("G2", [None] * tables)]
    out["p.value"] = [_number(v) for v in columns.get("p", [None] * tables)]
    out["df"] = [1] * tables
    out["convergence"] = [_number(v) for v in columns.get(
        "convergence", [None] * tables)]
    iterations: List[Optional[int]] = [
        None if v is None or _native.is_missing(v) else int(v)
        for v in columns.get("iterations", [None] * tables)]
    out["iterations"] = iterations
    errors = columns.get("error", [None] * tables)
    out["error"] = [None if v is None or _native.is_missing(v) else v
                    for v in errors]
    if _frame.pd is None:
        return out
    frame = _frame_of(out, tables)
    if _frame._is_frame(result):
        frame.index = result.index
    frame["iterations"] = _frame.pd.array(iterations, dtype="Int64")
    frame["error"] = _frame.pd.Series(out["error"], dtype=object).to_numpy()
    if _frame._is_frame(result):
        for name in labels:
            frame[name] = result[name].to_numpy()
    return frame
