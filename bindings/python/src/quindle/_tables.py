# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""The figures of tables of U, I and G: every row of a frame (tables), or
one table (run).
"""

from __future__ import annotations

import warnings
from typing import Any, Dict, List, Optional

from . import _frame, _native
from ._actors import _actor_tables, _actors_of
from ._figures import RESULT_COLUMNS, MissingCountWarning, Result
from ._frame import (Count, Frame, _as_frame, _columns_of, _count_column,
                     _is_frame, _missing_reads_as, _missing_warning,
                     _threads)
from ._uncertainty import _uncertainty


def _compute(labels: List[Any], columns: List[Any], frame: Any, rows: int,
             threads: Optional[int], missing: Optional[str],
             request: _native.Uncertainty) -> _native.Figures:
    names = [str(label) for label in labels]
    positions = _native.count_columns(names)
    counts = [_count_column(columns[p], names[p], frame) for p in positions]
    figures = _native.compute(counts, [names[p] for p in positions], rows,
                              _threads(threads),
                              _missing_reads_as(missing, "tables"), request)
    if figures.warning:
        warnings.warn(_missing_warning(figures, frame), MissingCountWarning,
                      stacklevel=3)
    return figures


def _iterations(figures: _native.Figures) -> List[Optional[int]]:
    return [count if ran else None
            for count, ran in zip(figures.iterations, figures.ran)]


def tables(frame: Frame, *, actors: str = "UIG",
           threads: Optional[int] = None, missing: Optional[str] = None,
           uncertainty: bool = False, bootstrap: Optional[int] = None,
           level: float = 0.95, seed: Optional[int] = None) -> Any:
    """T(uig), I and R for every row of a frame of tables.

    Args:
        frame: a pandas DataFrame, or a mapping of column names to sequences
            or numpy arrays, with the eight count columns UI, UG, IG, UIG, U,
            I, G and other (in any order, letter case and surrounding white
            space ignored) and any other columns.
        actors: the actors, three to six letters, "UIG" by default. With
            others, such as "UIGP", the frame has a count column for every
            mix of them, named by the letters present in any order and
            letter case (U, I, G, P, UI, ..., UIGP) and other, and the
            figures are the columns ``quindle-tables --actors`` writes (see
            "Four or more actors" in Quindle's README); ``uncertainty`` and
            ``bootstrap`` add their columns for each triad after its own,
            named after it (``T_se_UIP``, ``G2_UIP``, ``T_lo_UIP``, ...),
            and the ``seed`` before ``error``.
        threads: how many threads compute; 0 or None (the default) is one
            a core. The interpreter's lock is released meanwhile, and
            Ctrl-C stops a long frame.
        missing: what a missing count (None, NaN, pandas' NA, as pandas
            reads an empty CSV field) is. "zero" (the default; None too)
            reads it as 0, as ``quindle-tables`` and a spreadsheet read an
            empty cell, and one ``MissingCountWarning`` names how many rows
            (the first by their index labels) and which count columns;
            "na" leaves such a row without figures, its ``error`` naming
            the count, and the warning says how many rows.
        uncertainty: True adds how sure T and I are: ``T_se`` and ``I_se``
            (standard errors by the delta method), ``G2`` and ``p`` (the
            likelihood-ratio test of I) and ``T_mm`` (T corrected for
            bias), in millibits but for p.
        bootstrap: B, the resamples of each table (100 to 10,000,000; 2000
            is usual): adds the BCa intervals ``T_lo``, ``T_hi``, ``I_lo``,
            ``I_hi``, ``R_lo``, ``R_hi``, the percentile intervals
            ``T_pct_lo`` ... ``R_pct_hi`` and the ``seed``.
        level: the intervals' level, between 0 and 1.
        seed: the bootstrap's seed, a whole number from 0 to 2**53 - 1
            (default 1). Each row's resamples come from the seed and the
            row's number, so the same seed gives the same intervals on any
            number of threads, and as ``quindle-tables --bootstrap B --seed
            N`` gives them for the same tables in the same order.

    Returns:
        With pandas, a new DataFrame: the frame's columns and index, then
        ``T_mbit``, ``I_mbit``, ``R_mbit`` and ``convergence`` (float, NaN
        where a figure is absent), ``iterations`` (pandas' nullable
        "Int64", NA where the fitting did not run), the columns of
        ``uncertainty`` and ``bootstrap`` asked for (float, NaN where
        absent) and ``error`` (the
        sentence, None where there is none). Result columns the frame
        already has are replaced. Without pandas, a dict of the mapping's
        columns as lists and the six result columns as lists (NaN and None
        where absent). With other ``actors``, their figure columns instead:
        floats (NaN where absent), the iterations and degrees of freedom
        "Int64", ``triads_by_T`` and ``error`` texts (None where empty).

    Warns:
        MissingCountWarning: how many rows had a missing count read as 0,
            or, with ``missing="na"``, left without figures.

    Raises:
        ValueError: a count column is missing or named twice (the message
            names every such column), ``missing`` is not "zero" or "na",
            ``threads`` is negative, or
            ``bootstrap``, ``level`` or ``seed`` is out of range (or a seed
            is given without a bootstrap).
        TypeError: a count column holds no counts (booleans, dates, ...),
            in its type or in one value (naming its row), or ``frame`` is
            neither a DataFrame nor a mapping.

    Example:
        >>> import quindle
        >>> out = quindle.tables({"year": [2020, 2021], "UI": [10, 12],
        ...     "UG": [4, 6], "IG": [3, 2], "UIG": [2, 1], "U": [50, 55],
        ...     "I": [20, 18], "G": [8, 9], "other": [0, 0]})
        >>> out["T_mbit"][0], out["I_mbit"][1], out["error"][0]
        (-170.93, 52.24, None)
    """
    frame = _as_frame(frame)
    request = _uncertainty(uncertainty, bootstrap, level, seed)
    labels, columns = _columns_of(frame, "tables")
    rows = len(frame) if _is_frame(frame) else (
        len(columns[0]) if columns else 0)
    found = _actors_of(labels, actors, request)
    if found is not None:
        return _actor_tables(frame, labels, columns, rows, found, threads,
                             missing, request)
    figures = _compute(labels, columns, frame, rows, threads, missing,
                       request)
    # The columns added, in the tool's order: error last.
    names = list(RESULT_COLUMNS[:-1]) + request.columns + ["error"]
    if _frame.pd is None:
        out: Dict[Any, Any] = {label: list(column)
                               for label, column in zip(labels, columns)}
        out.update(T_mbit=list(figures.T), I_mbit=list(figures.I),
                   R_mbit=list(figures.R),
                   convergence=list(figures.convergence),
                   iterations=_iterations(figures))
        out.update((name, list(values)) for name, values in figures.more)
        out["error"] = figures.errors
        return out
    ran = _frame.np.frombuffer(figures.ran, dtype=_frame.np.uint8).astype(bool)
    added = _frame.pd.DataFrame({
        "T_mbit": _frame.np.frombuffer(figures.T, dtype=_frame.np.float64),
        "I_mbit": _frame.np.frombuffer(figures.I, dtype=_frame.np.float64),
        "R_mbit": _frame.np.frombuffer(figures.R, dtype=_frame.np.float64),
        "convergence": _frame.np.frombuffer(figures.convergence,
                                            dtype=_frame.np.float64),
        "iterations": _frame.pd.arrays.IntegerArray(
            _frame.np.frombuffer(figures.iterations,
                                 dtype=_frame.np.int64).copy(), ~ran),
        **{name: _frame.np.frombuffer(values, dtype=_frame.np.float64)
           for name, values in figures.more},
        "error": _frame.pd.Series(figures.errors, dtype=object).to_numpy(),
    }, index=frame.index)
    if not any(name in frame.columns for name in names):
        # Joined, the frame's columns are copied as they stand: a copy()
        # would first merge every column of texts into one block, which
        # takes longer than the rest.
        return _frame.pd.concat([frame, added], axis=1)
    result = frame.copy()
    for name in names:
        result[name] = added[name]
    return result


def run(*, UI: Count = 0, UG: Count = 0, IG: Count = 0, UIG: Count = 0,
        U: Count = 0, I: Count = 0, G: Count = 0, other: Count = 0,
        missing: Optional[str] = None) -> Result:
    """T(uig), I and R of one table.

    Each count is a text (read as the window reads a field) or a number
    (the 32-bit float nearest to it); a count not given is 0, as a blank
    field. A missing count (None, NaN) is read as 0 with a
    ``MissingCountWarning``, as ``tables`` reads it; ``missing="na"``
    gives no figures and an ``error`` naming it instead. A refused count
    is named by its keyword in ``error``; a value no count is read from
    (True, a date, a list) raises TypeError.

    Example:
        >>> import quindle
        >>> r = quindle.run(UI=10, UG=4, IG=3, UIG=2, U=50, I=20, G=8,
        ...                 other=0)
        >>> r.T_mbit, r.I_mbit, r.R_mbit, r.iterations, r.error
        (-170.93, 103.15, -67.78, 33, None)
    """
    given: Dict[str, Any] = {"UI": UI, "UG": UG, "IG": IG, "UIG": UIG,
                             "U": U, "I": I, "G": G, "other": other}
    counts = []
    for name in _native.CELL_NAMES:
        value = given[name]
        if isinstance(value, (list, tuple, dict, set)) or (
                _frame.np is not None and isinstance(value,
                                                     _frame.np.ndarray)):
            raise TypeError(f"{name} must be one count (a number, a text or "
                            f"None), not {type(value).__name__}")
        try:
            counts.append(_native.object_column([value]))
        except _native.NotACount:
            raise TypeError(f"{name}={value!r} is not a count: give a number "
                            "or a text") from None
    zero = _missing_reads_as(missing, "tables")
    figures = _native.compute(counts, list(_native.CELL_NAMES), 1, 1, zero)
    if zero and figures.warning:
        warnings.warn(figures.warning, MissingCountWarning, stacklevel=2)
    return Result(T_mbit=figures.T[0], I_mbit=figures.I[0],
                  R_mbit=figures.R[0], convergence=figures.convergence[0],
                  iterations=figures.iterations[0] if figures.ran[0]
                  else None,
                  error=figures.errors[0])
