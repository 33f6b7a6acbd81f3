# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""T(uig), I and R of university-industry-government tables, in millibits.

Each table is eight counts: UI, UG, IG, UIG, U, I, G and other. The figures
come from the same C++ calculation as Quindle's window, its browser page and
its command-line tool ``quindle-tables``, compiled into this package, so they
are the same to the last bit.

``tables(frame)`` adds the figures to every row of a data frame;
``run(UI=..., ...)`` computes one table; ``records(frame, by=...)`` counts
papers, one a row, into tables by group and computes each. pandas and numpy
are optional: without them ``tables`` and ``records`` take and return a
mapping of column names to lists.

Counts may be texts or numbers. A text is read exactly as the window reads a
field ('.' as the decimal point, white space around it ignored, blank is 0).
A number is taken as the 32-bit float nearest to it, the precision the
calculation counts in: for every whole number below 2**24 that is the number
itself, the same as typing it, and a whole number of any size is read as its
digits typed. Infinite values, and numbers beyond a 32-bit float's range, are
refused.

A missing value (None, NaN, pandas' NA) is a count no one knows, not a count
of none: its row gets no figures, its ``error`` says which count is missing,
and a ``MissingCountWarning`` says how many rows were left without figures.
``missing="zero"`` reads a missing count as 0 instead, as a blank field.

A table that cannot be computed is never an exception: its ``error`` says
why, naming the count by its column. Exceptions are raised only for a call
that cannot be understood: a count column missing or named twice
(ValueError), or a column whose values are no counts, such as booleans or
dates (TypeError).
"""

from __future__ import annotations

import collections.abc
import numbers
import os
import sys
import warnings
from dataclasses import dataclass
from typing import Any, Dict, List, Optional, Tuple, Union

from . import _native

try:
    import numpy as np
    import pandas as pd  # type: ignore[import]
except ImportError:  # pandas and numpy are optional
    np = None  # type: ignore[assignment]
    pd = None

__all__ = ["Result", "run", "tables", "records", "measures", "openalex",
           "Columns", "RESULT_COLUMNS", "RECORD_COUNT_COLUMNS",
           "UnplacedWarning", "MissingCountWarning", "WorksWarning",
           "__version__"]

try:
    from importlib.metadata import version as _version

    __version__: str = _version("quindle")
except Exception:  # not installed as a distribution
    __version__ = "unknown"

#: The columns ``tables`` adds, in order.
RESULT_COLUMNS = ("T_mbit", "I_mbit", "R_mbit", "convergence", "iterations",
                  "error")

#: The columns ``records`` gives each group after its group columns and
#: before the figures, in order.
RECORD_COUNT_COLUMNS = ("UI", "UG", "IG", "UIG", "U", "I", "G", "other",
                        "unplaced")

#: One count, as run() takes it: a text, a number (numpy's included) or a
#: missing value (None, NaN, pandas' NA).
Count = Union[str, bytes, int, float, None]

#: What ``tables`` and ``records`` take: a pandas DataFrame, or a mapping of
#: column names to sequences.
Frame = Any

_MISSING_CHOICES = {"tables": ("missing", "zero"),
                    "records": ("missing", "no")}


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
        error: why the table could not be computed in full; None when it
            could.
    """

    T_mbit: float
    I_mbit: float
    R_mbit: float
    convergence: float
    iterations: Optional[int]
    error: Optional[str]


class UnplacedWarning(UserWarning):
    """Papers that ``records`` counted as unplaced: a paper it could not
    read, or papers with a missing flag."""


class WorksWarning(UserWarning):
    """Works that ``openalex`` read but did not count in full: texts that
    are not works, works passed over or unplaced, files cut short,
    institutions left untyped."""


class Columns(Dict[Any, Any]):
    """Without pandas, what ``openalex`` returns: a dict of column names to
    lists, with ``attrs`` as a DataFrame has it."""

    attrs: Dict[str, Any]


class MissingCountWarning(UserWarning):
    """Rows that ``tables`` left without figures: a count is missing."""


def _missing_reads_as(missing: Optional[str], function: str) -> bool:
    """Whether `missing` asks to read a missing value as a known one."""
    argument, known = _MISSING_CHOICES[function]
    if missing is None:
        return False
    if missing == known:
        return True
    raise ValueError(f'{argument} must be None or "{known}", not '
                     f"{missing!r}")


def _threads(threads: Optional[int]) -> int:
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, int) and not (
            np is not None and isinstance(threads, np.integer)):
        raise TypeError(f"threads must be a whole number, not {threads!r}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    return int(threads)


def _number_argument(value: Any, name: str) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, not {value!r}")
    return float(value)


def _uncertainty(uncertainty: bool, bootstrap: Optional[int], level: float,
                 seed: Optional[int]) -> _native.Uncertainty:
    """The request of the arguments; ValueError naming one out of range."""
    if not isinstance(uncertainty, (bool, np.bool_) if np is not None
                      else bool):
        raise TypeError(f"uncertainty must be True or False, not "
                        f"{uncertainty!r}")
    return _native.Uncertainty(
        bool(uncertainty),
        0 if bootstrap is None else _number_argument(bootstrap, "bootstrap"),
        _number_argument(level, "level"),
        float("nan") if seed is None else _number_argument(seed, "seed"))


def _is_frame(frame: Any) -> bool:
    return pd is not None and isinstance(frame, pd.DataFrame)


def _columns_of(frame: Any, function: str) -> Tuple[List[Any], List[Any]]:
    """The column labels and columns of a DataFrame or a mapping."""
    if _is_frame(frame):
        return list(frame.columns), [frame.iloc[:, p]
                                     for p in range(frame.shape[1])]
    if isinstance(frame, collections.abc.Mapping):
        labels = list(frame.keys())
        columns = [frame[label] for label in labels]
        lengths = {len(column) for column in columns}
        if len(lengths) > 1:
            raise ValueError(f"{function}() takes columns of one length, "
                             f"not of lengths {sorted(lengths)}")
        return labels, columns
    raise TypeError(
        f"{function}() takes a pandas DataFrame or a mapping of column names "
        f"to columns, not {type(frame).__name__}")


def _row_label(frame: Any, row: int) -> Any:
    if _is_frame(frame):
        label = frame.index[row]
        return label.item() if np is not None and isinstance(
            label, np.generic) else label
    return row


def _refuse_booleans(name: str, where: str) -> TypeError:
    return TypeError(f"column {name!r} holds True/False{where}, which are "
                     "not counts: give each count as a number or a text")


def _count_column(column: Any, name: str, frame: Any) -> _native.Column:
    """One count column as the C interface reads it; TypeError naming the
    column (and the row) for values that are no counts."""
    try:
        return _native_column(column, name, papers=False)
    except _native.BooleanCount as boolean:
        raise TypeError(
            f"column {name!r} holds {boolean.value!r} in row "
            f"{_row_label(frame, boolean.row)!r}, which is not a count: give "
            "each count as a number or a text") from None


def _native_column(column: Any, name: str, papers: bool) -> _native.Column:
    if pd is not None and isinstance(column, pd.Series):
        dtype = column.dtype
        if isinstance(dtype, pd.CategoricalDtype):
            column = column.astype(object)
            dtype = column.dtype
        if not isinstance(dtype, np.dtype):
            missing = column.isna().to_numpy(dtype=bool)
            if pd.api.types.is_bool_dtype(dtype):
                if not papers:
                    raise _refuse_booleans(name, "")
                return _native.flag_column(
                    column.to_numpy(dtype=bool, na_value=False), missing)
            if (pd.api.types.is_numeric_dtype(dtype) and
                    not pd.api.types.is_complex_dtype(dtype)):
                # pandas' nullable integers and floats.
                kind = np.dtype(dtype.numpy_dtype).kind
                width = _native.NUMBER_KINDS[kind][1]
                return _native.number_column(
                    column.to_numpy(dtype=width, na_value=0), missing)
            if not pd.api.types.is_string_dtype(dtype) and not papers:
                raise TypeError(
                    f"column {name!r} holds values of type {dtype}, which "
                    "are not counts: give each count as a number or a text")
            return _native.object_column(column.to_numpy(dtype=object),
                                         papers)
        column = column.to_numpy()
    if np is not None and isinstance(column, np.ndarray):
        if column.ndim != 1:
            raise ValueError(f"column {name!r} is not one value a row")
        kind = column.dtype.kind
        if kind in _native.NUMBER_KINDS:
            return _native.number_column(column)
        if kind == "b":
            if not papers:
                raise _refuse_booleans(name, "")
            return _native.flag_column(column)
        if kind not in "OSU" and not papers:
            raise TypeError(
                f"column {name!r} holds values of type {column.dtype}, "
                "which are not counts: give each count as a number or a "
                "text")
        return _native.object_column(column.tolist(), papers)
    if isinstance(column, (str, bytes)) or not hasattr(column, "__len__"):
        raise TypeError(f"column {name!r} is not a sequence of values")
    return _native.object_column(list(column), papers)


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
        warnings.warn(figures.warning, MissingCountWarning, stacklevel=3)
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
        threads: how many threads compute; by default one a core. The
            interpreter's lock is released meanwhile, and Ctrl-C stops a
            long frame.
        missing: None (the default) leaves a row with a missing count
            (None, NaN, pandas' NA) without figures, its error naming the
            count; "zero" reads a missing count as 0.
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
        MissingCountWarning: how many rows have a missing count and so no
            figures.

    Raises:
        ValueError: a count column is missing or named twice (the message
            names every such column), ``missing`` is not "zero", or
            ``bootstrap``, ``level`` or ``seed`` is out of range (or a seed
            is given without a bootstrap).
        TypeError: a count column holds no counts (booleans, dates, ...),
            or ``frame`` is neither a DataFrame nor a mapping.

    Example:
        >>> import quindle
        >>> out = quindle.tables({"year": [2020, 2021], "UI": [10, 12],
        ...     "UG": [4, 6], "IG": [3, 2], "UIG": [2, 1], "U": [50, 55],
        ...     "I": [20, 18], "G": [8, 9], "other": [0, 0]})
        >>> out["T_mbit"][0], out["I_mbit"][1], out["error"][0]
        (-170.93, 52.24, None)
    """
    if pd is not None and not _is_frame(frame) and isinstance(frame, collections.abc.Mapping):
        frame = pd.DataFrame(dict(frame))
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
    if pd is None:
        out: Dict[Any, Any] = {label: list(column)
                               for label, column in zip(labels, columns)}
        out.update(T_mbit=list(figures.T), I_mbit=list(figures.I),
                   R_mbit=list(figures.R),
                   convergence=list(figures.convergence),
                   iterations=_iterations(figures))
        out.update((name, list(values)) for name, values in figures.more)
        out["error"] = figures.errors
        return out
    ran = np.frombuffer(figures.ran, dtype=np.uint8).astype(bool)
    added = pd.DataFrame({
        "T_mbit": np.frombuffer(figures.T, dtype=np.float64),
        "I_mbit": np.frombuffer(figures.I, dtype=np.float64),
        "R_mbit": np.frombuffer(figures.R, dtype=np.float64),
        "convergence": np.frombuffer(figures.convergence, dtype=np.float64),
        "iterations": pd.arrays.IntegerArray(
            np.frombuffer(figures.iterations, dtype=np.int64).copy(), ~ran),
        **{name: np.frombuffer(values, dtype=np.float64)
           for name, values in figures.more},
        "error": pd.Series(figures.errors, dtype=object).to_numpy(),
    }, index=frame.index)
    if not any(name in frame.columns for name in names):
        # Joined, the frame's columns are copied as they stand: a copy()
        # would first merge every column of texts into one block, which
        # takes longer than the rest.
        return pd.concat([frame, added], axis=1)
    result = frame.copy()
    for name in names:
        result[name] = added[name]
    return result


def _actors_of(labels: List[Any], actors: str, request: _native.Uncertainty,
               always: bool = False) -> Optional[_native.ActorColumns]:
    """The columns of tables of `actors`, with those `request` asks of each
    triad; None for U, I and G, which have their columns of old, unless
    `always`."""
    if not isinstance(actors, str):
        raise TypeError(f"actors must be a text of three to six letters, "
                        f"such as \"UIGP\", not {actors!r}")
    if actors == "UIG" and not always:
        return None
    found = _native.actor_columns([str(label) for label in labels], actors,
                                  request)
    if found.letters == "UIG" and not always:
        return None
    if found.note:
        warnings.warn(found.note, UserWarning, stacklevel=3)
    return found


def _actor_compute(frame: Any, labels: List[Any], columns: List[Any],
                   rows: int, found: _native.ActorColumns,
                   threads: Optional[int], missing: Optional[str],
                   request: _native.Uncertainty,
                   long_form: bool) -> _native.ActorFigures:
    names = [str(label) for label in labels]
    counts = [_count_column(columns[p], names[p], frame)
              for p in found.counts]
    figures = _native.compute_actors(
        counts, [names[p] for p in found.counts], rows, found,
        _threads(threads), _missing_reads_as(missing, "tables"), long_form,
        request)
    if figures.warning:
        warnings.warn(figures.warning, MissingCountWarning, stacklevel=4)
    return figures


def _actor_tables(frame: Any, labels: List[Any], columns: List[Any],
                  rows: int, found: _native.ActorColumns,
                  threads: Optional[int], missing: Optional[str],
                  request: _native.Uncertainty) -> Any:
    """The frame with the figure columns of its tables of `found`'s
    actors."""
    figures = _actor_compute(frame, labels, columns, rows, found, threads,
                             missing, request, long_form=False)
    added: Dict[str, Any] = {}
    numbers = iter(figures.numbers)
    for name, kind in zip(found.names, found.kinds):
        if kind == _native.ACTOR_TEXT:
            if name == "error":
                added[name] = figures.errors
            else:
                added[name] = [text or None for text in figures.rankings]
        elif pd is None:
            values = next(numbers)
            added[name] = [
                None if value != value else int(value) for value in values
            ] if kind == _native.ACTOR_WHOLE else list(values)
        else:
            floats = np.frombuffer(next(numbers), dtype=np.float64)
            if kind == _native.ACTOR_WHOLE:
                nan = np.isnan(floats)
                added[name] = pd.arrays.IntegerArray(
                    np.where(nan, 0, floats).astype(np.int64), nan)
            else:
                added[name] = floats
    if pd is None:
        out: Dict[Any, Any] = {label: list(column)
                               for label, column in zip(labels, columns)}
        out.update(added)
        return out
    added_frame = pd.DataFrame(
        {name: (pd.Series(values, dtype=object).to_numpy()
                if isinstance(values, list) else values)
         for name, values in added.items()}, index=frame.index)
    if not any(name in frame.columns for name in found.names):
        return pd.concat([frame, added_frame], axis=1)
    result = frame.copy()
    for name in found.names:
        result[name] = added_frame[name]
    return result


def measures(frame: Frame, *, actors: str = "UIG",
             threads: Optional[int] = None,
             missing: Optional[str] = None, uncertainty: bool = False,
             bootstrap: Optional[int] = None, level: float = 0.95,
             seed: Optional[int] = None) -> Any:
    """Every table's figures in the long form: one row a table and measure.

    The rows are those ``quindle-tables --actors LETTERS --long`` writes for
    the same tables: the table's labels (every column that is neither a
    count nor a figure column ``tables`` adds), then ``measure`` (such as
    ``T_mbit``, ``MI_mbit``, ``rank_by_T``), ``subset`` (the actors it is
    about, ``UGP``; a fit's model, ``UI:UG:IG``) and ``value``; this is the
    shape plotting wants. A table that cannot be computed in full has a row
    of measure ``error``, whose value is NaN and whose ``error`` holds the
    sentence; the ``error`` of every other row is None.

    Args:
        frame: the tables, as ``tables`` takes them; a frame ``tables`` or
            ``records`` returned may be given as it is, its figure columns
            being left out of the labels.
        actors, threads, missing: as ``tables`` takes them.
        uncertainty, bootstrap, level, seed: as ``tables`` takes them: the
            rows of each triad's standard errors, test, corrected T and
            intervals follow its own (measure ``T_se``, ``G2``, ``T_lo``,
            ..., subset the triad), and the ``seed`` is the table's last
            row but its error.

    Returns:
        With pandas, a new DataFrame of the label columns (keeping their
        types), ``measure``, ``subset`` (texts), ``value`` (float) and
        ``error``, its index the frame's index label of each row's table.
        Without pandas, the same columns as a dict of lists.

    Example:
        >>> import quindle
        >>> long = quindle.measures({"year": [2020], "UI": [10], "UG": [4],
        ...     "IG": [3], "UIG": [2], "U": [50], "I": [20], "G": [8],
        ...     "other": [0]})
        >>> [(subset, value) for measure, subset, value in zip(
        ...     long["measure"], long["subset"], long["value"])
        ...  if measure == "T_mbit"]
        [('UIG', -170.93)]
    """
    if pd is not None and not _is_frame(frame) and isinstance(frame, collections.abc.Mapping):
        frame = pd.DataFrame(dict(frame))
    request = _uncertainty(uncertainty, bootstrap, level, seed)
    labels, columns = _columns_of(frame, "measures")
    rows = len(frame) if _is_frame(frame) else (
        len(columns[0]) if columns else 0)
    found = _actors_of(labels, actors, request, always=True)
    assert found is not None
    figures = _actor_compute(frame, labels, columns, rows, found, threads,
                             missing, request, long_form=True)
    # The figure columns of a result of tables() are no labels.
    figure_names = set(found.names if found.letters != "UIG"
                       else RESULT_COLUMNS + tuple(request.columns))
    counts = set(found.counts)
    kept = [p for p, label in enumerate(labels)
            if p not in counts and str(label) not in figure_names]
    tables_of = list(figures.tables)
    if pd is None:
        out: Dict[Any, Any] = {}
        for p in kept:
            column = list(columns[p])
            out[labels[p]] = [column[t] for t in tables_of]
        out.update(measure=figures.measures, subset=figures.subsets,
                   value=list(figures.values), error=figures.errors)
        return out
    take = np.asarray(tables_of, dtype=np.int64)
    parts = [columns[p].iloc[take].reset_index(drop=True) for p in kept]
    parts += [
        pd.Series(figures.measures, dtype=object),
        pd.Series(figures.subsets, dtype=object),
        pd.Series(np.frombuffer(figures.values, dtype=np.float64)),
        pd.Series(figures.errors, dtype=object)]
    result = pd.concat(parts, axis=1, ignore_index=True)
    result.columns = [labels[p] for p in kept] + [
        "measure", "subset", "value", "error"]
    result.index = frame.index.take(take)
    return result


def run(*, UI: Count, UG: Count, IG: Count, UIG: Count, U: Count, I: Count,
        G: Count, other: Count, missing: Optional[str] = None) -> Result:
    """T(uig), I and R of one table.

    Each count is a text (read as the window reads a field) or a number
    (the 32-bit float nearest to it). A missing count (None, NaN) gives no
    figures and an ``error`` naming it, unless ``missing="zero"``, which
    reads it as 0. A refused count is named by its keyword in ``error``.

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
                np is not None and isinstance(value, np.ndarray)):
            raise TypeError(f"{name} must be one count (a number, a text or "
                            f"None), not {type(value).__name__}")
        if _native._is_bool(value):
            raise TypeError(f"{name}={value!r} is not a count: give a number "
                            "or a text")
        counts.append(_native.object_column([value]))
    figures = _native.compute(counts, list(_native.CELL_NAMES), 1, 1,
                              _missing_reads_as(missing, "tables"))
    return Result(T_mbit=figures.T[0], I_mbit=figures.I[0],
                  R_mbit=figures.R[0], convergence=figures.convergence[0],
                  iterations=figures.iterations[0] if figures.ran[0]
                  else None,
                  error=figures.errors[0])


# Papers that could not be read are each named in a warning of their own up
# to this many, then counted in one, as the tool reports them.
_NAMED_ONE_BY_ONE = 100


def records(frame: Frame, *,
            by: Union[collections.abc.Hashable, collections.abc.Sequence[collections.abc.Hashable], None] = None,
            types: Optional[collections.abc.Hashable] = None,
            map: Optional[collections.abc.Mapping[Any, Optional[str]]] = None,
            missing: Optional[str] = None, uncertainty: bool = False,
            bootstrap: Optional[int] = None, level: float = 0.95,
            seed: Optional[int] = None, actors: str = "UIG") -> Any:
    """Counts papers, one a row, into tables by group, and computes each.

    A paper counts once, in exactly one of the eight cells, by which of
    university (U), industry (I) and government (G) appear among its
    institutions: all three make UIG; two make UI, UG or IG; one makes U, I
    or G; none of them (only other kinds of institution) makes other. A
    paper with no typed institution at all cannot be placed: it is counted
    in ``unplaced`` beside the counts. The papers are counted by the code of
    ``quindle-tables``: every value is taken as the text a file of papers
    would hold in its field, so a frame and the same papers written to a
    file give the same tables.

    Args:
        frame: a pandas DataFrame, or a mapping of column names to
            sequences or numpy arrays, one row a paper.
        by: the column, or list of columns, whose values group the papers;
            each group is one table. Without it all papers form one table.
        types: the column that lists each paper's institution types,
            separated by ";" or "|" ("education;company;education"); a list
            of types is read as its elements joined by ";". Without it the
            actors come from three flag columns U, I and G, each flag True
            or False, 1 or 0, or one of the words "yes"/"no", "true"/"false",
            "x" or blank (any letter case).
        map: institution types and the actor each stands for, "U", "I", "G"
            or "none"; added to, and overriding, OpenAlex's types: education
            is U, company I, government G, every other type none.
        missing: None (the default) counts a paper with a missing flag
            (None, NaN, NA: not known) as unplaced; "no" reads a missing
            flag as no.
        uncertainty, bootstrap, level, seed: how sure each group's figures
            are, as ``tables`` adds them; the groups are numbered in the
            order they are returned, as ``quindle-tables --records`` numbers
            them, so the same seed gives the same intervals.
        actors: the actors, three to six letters, "UIG" by default. With
            others, such as "UIGP", the flags are the columns named by the
            letters, ``map`` may name any of them (``{"nonprofit": "P"}``),
            and the counts are the columns of every mix of them, as
            ``quindle-tables --records --actors`` gives them, followed by
            the figures ``tables(..., actors=...)`` adds.

    Columns are found by name (letter case and surrounding white space
    ignored); a value counts as its text: a whole number by its digits, a
    float by its shortest text (2020.0 is "2020"), True and False as 1 and
    0, a missing value (None, NaN, NA) empty.

    Returns:
        With pandas, a new DataFrame, one row a group, sorted by the group
        values (numbers as numbers, numbers before words, papers without a
        value last): the group columns, named as in ``by``; the counts
        ``UI``, ``UG``, ``IG``, ``UIG``, ``U``, ``I``, ``G``, ``other`` and
        ``unplaced`` (int64); then the figures as ``tables`` gives them. A
        group column keeps the type of the frame's column: its value in
        each group is that of the group's first paper. Without pandas, the
        same columns as a dict of lists.

    Warns:
        UnplacedWarning: for each paper that cannot be read (a flag that is
            none of the words), naming its row by the frame's index and
            why; and how many papers had a missing flag. Such papers are
            counted as unplaced.

    Raises:
        ValueError: a column that is named is missing, a ``map`` entry is
            not one of the actors, a group column takes the name of a
            count column or of a column of the result, or ``bootstrap``,
            ``level`` or ``seed`` is out of range.
        TypeError: ``frame`` is neither a DataFrame nor a mapping, or
            ``map`` is not a mapping.

    Example:
        >>> import quindle
        >>> papers = {"year": [2019, 2019, 2020, 2020, 2020],
        ...           "U": [1, 1, 1, "yes", ""], "I": [1, 0, 0, "yes", ""],
        ...           "G": [0, 1, False, True, "x"]}
        >>> out = quindle.records(papers, by="year")
        >>> [list(out[name]) for name in ("year", "UI", "UIG", "G")]
        [[2019, 2020], [1, 0], [0, 1], [0, 1]]
        >>> out = quindle.records({"types": ["education;company", "government",
        ...                        "nonprofit", None]}, types="types",
        ...                       map={"nonprofit": "G"})
        >>> [int(out[name][0]) for name in quindle.RECORD_COUNT_COLUMNS]
        [1, 0, 0, 0, 0, 0, 2, 0, 1]
    """
    if pd is not None and not _is_frame(frame) and isinstance(frame, collections.abc.Mapping):
        frame = pd.DataFrame(dict(frame))
    labels, columns = _columns_of(frame, "records")
    rows = len(frame) if _is_frame(frame) else (
        len(columns[0]) if columns else 0)
    if by is None:
        groups: List[Any] = []
    elif isinstance(by, (str, bytes)) or not isinstance(
            by, (list, tuple)) and not (
            np is not None and isinstance(by, np.ndarray)) and not (
            pd is not None and isinstance(by, pd.Index)):
        groups = [by]
    else:
        groups = list(by)
    if map is None:
        map = {}
    if not isinstance(map, collections.abc.Mapping):
        raise TypeError("map must be a mapping of institution types to "
                        f"actors, not {type(map).__name__}")
    flag_no = _missing_reads_as(missing, "records")
    request = _uncertainty(uncertainty, bootstrap, level, seed)
    for name in groups:
        if str(name) in ("unplaced",) + RESULT_COLUMNS + tuple(
                request.columns):
            raise ValueError(
                f"by names {name}, a column the result has itself; rename "
                "the frame's column to group by it.")
    names = [str(label) for label in labels]
    group_names = [str(name) for name in groups]
    type_name = None if types is None else str(types)
    # The map in the words the shared code reads: TYPE=ACTOR.
    mappings = [f"{kind}={actor}" for kind, actor in map.items()]
    if not isinstance(actors, str):
        raise TypeError(f"actors must be a text of three to six letters, "
                        f"such as \"UIGP\", not {actors!r}")
    found = _native.paper_columns(names, type_name, group_names, actors)
    values = [_native.UNREAD_COLUMN] * len(names)
    for position in found.read:
        values[position] = _native_column(columns[position], names[position],
                                          papers=True)
    counted = _native.count_papers(names, values, rows, type_name,
                                   group_names, mappings, flag_no, actors)

    for row, why in counted.problems[:_NAMED_ONE_BY_ONE]:
        warnings.warn(f"row {_row_label(frame, row)!r}: {why}; left out, "
                      "counted as unplaced.", UnplacedWarning, stacklevel=2)
    if len(counted.problems) > _NAMED_ONE_BY_ONE:
        warnings.warn(f"{len(counted.problems)} papers left out in all, "
                      "counted as unplaced.", UnplacedWarning, stacklevel=2)
    if counted.warning:
        warnings.warn(counted.warning, UnplacedWarning, stacklevel=2)

    width = len(counted.names)
    count_lists = [list(counted.counts[k::width]) for k in range(width)]
    if pd is None:
        out: Dict[Any, Any] = {}
        for group, position in zip(groups, counted.groups):
            column = list(columns[position])
            out[group] = [column[row] for row in counted.first]
        out.update(zip(counted.names, count_lists))
        return tables(out, uncertainty=uncertainty, bootstrap=bootstrap,
                      level=level, seed=seed, actors=actors)
    parts = [columns[position].iloc[counted.first].reset_index(drop=True)
             for position in counted.groups]
    parts += [pd.Series(values, dtype=np.int64) for values in count_lists]
    result = pd.concat(parts, axis=1, ignore_index=True) if parts else (
        pd.DataFrame())
    result.columns = groups + counted.names
    return tables(result, uncertainty=uncertainty, bootstrap=bootstrap,
                  level=level, seed=seed, actors=actors)


def _names_of(value: Any, name: str) -> List[str]:
    """A text, or a sequence of texts, as a list of texts."""
    if value is None:
        return []
    if isinstance(value, (str, bytes)) or hasattr(value, "__fspath__"):
        value = [value]
    try:
        out = list(value)
    except TypeError:
        raise TypeError(f"{name} must be a text or a list of texts, not "
                        f"{type(value).__name__}") from None
    return [os.fsdecode(v) if isinstance(v, bytes) or hasattr(
        v, "__fspath__") else str(v) for v in out]


def openalex(files: Any, *, by: Union[str, collections.abc.Sequence[str], None] = None,
             map: Optional[collections.abc.Mapping[str, Optional[str]]] = None,
             institutions: Any = None, keep_duplicates: bool = False,
             no_xpac: bool = False, threads: Optional[int] = None,
             uncertainty: bool = False, bootstrap: Optional[int] = None,
             level: float = 0.95, seed: Optional[int] = None,
             progress: Optional[bool] = None) -> Any:
    """Counts OpenAlex works into tables by group, and computes each.

    The works are read and counted by the code of ``quindle-tables
    --openalex``, with the same rules, so the counts and figures are the
    tool's to the last bit. A work's actors are the types of the
    institutions of its authorships: education is U, company I, government
    G, every other type none (``map`` changes that). A work counts once, in
    one of the eight cells, or in ``unplaced`` when none of its institutions
    is typed or it has no group.

    Args:
        files: a file, or a list of files, of OpenAlex works, plain or gzip:
            JSON Lines (the snapshot), API pages, arrays of works, or any
            sequence of these, however formatted.
        by: a dotted path to a field of a work, or a list of them
            (default ``"publication_year"``): ``"type"``, ``"country"``
            (the institutions' country codes), ``"primary_topic.field.
            display_name"``, ``"authorships.countries"``. Where a path
            holds a list, each distinct value is a group.
        map: institution types and the actor each stands for, "U", "I",
            "G" or "none", over OpenAlex's types.
        institutions: a file, or a list of files, of OpenAlex institution
            records; they type every institution they hold, over the works'
            own types. Without them an institution typed ``funder`` or not
            typed takes the type it has elsewhere in the works.
        keep_duplicates: True counts a work as often as it appears; by
            default a work seen again (by its id) is passed over.
        no_xpac: True leaves out works marked ``is_xpac``.
        threads: how many files are read at once, and threads compute; by
            default one a core. The counts do not depend on it. The
            interpreter's lock is released while the works are read, and
            Ctrl-C stops the count (KeyboardInterrupt) within a second.
        uncertainty, bootstrap, level, seed: how sure each group's figures
            are, as ``tables`` adds them; the groups are numbered in order,
            as the tool numbers them.
        progress: True shows how far the reading is, as
            ``quindle-tables`` shows it, on one line of ``sys.stderr``
            redrawn at most four times a second after the first second and
            taken away at the end: the megabytes read (of the files'
            size), works read, the speed and the time left. By default,
            whether ``sys.stderr`` is a terminal.

    Returns:
        With pandas, a DataFrame, one row a group, sorted as the tool sorts
        them: the group columns, named by their paths (numbers where every
        value is one, such as a year); ``UI``, ``UG``, ``IG``, ``UIG``,
        ``U``, ``I``, ``G``, ``other`` and ``unplaced`` (int64); then the
        figures as ``tables`` gives them. ``result.attrs["summary"]`` is a
        dict of what was read: ``files``, ``cut_short``, ``works_read``,
        ``duplicates``, ``xpac``, ``xpac_left_out``, ``counted``,
        ``unplaced``, ``not_works``, ``problems``, ``institution_records``,
        ``retyped_from_works``, ``retyped_from_institutions``,
        ``unresolved`` (whole numbers), ``complete`` (True when every work
        read was counted and placed and every group computed: the tool's
        exit status 0), ``cut_short_files``, ``most_unresolved`` (the ten
        untyped institutions on most works: id, name, type, works) and
        ``text``, the summary as the tool writes it. Without pandas, a
        ``Columns``: a dict of the same columns as lists, with the same
        ``attrs``.

    Warns:
        WorksWarning: for each text that could not be read as a work, with
            its file and line (the first hundred, then how many); and the
            summary, when not every work read was counted and placed.

    Raises:
        KeyboardInterrupt: Ctrl-C while the works were read; nothing is
            returned.
        ValueError: a file cannot be read, a path of ``by`` is no path, a
            ``map`` entry is not one of the actors, or ``bootstrap``,
            ``level`` or ``seed`` is out of range; also when this copy of
            the package was built without the JSON reader, saying what to
            install.
    """
    file_list = _names_of(files, "files")
    groups = _names_of(by, "by")
    institution_files = _names_of(institutions, "institutions")
    if map is None:
        map = {}
    if not isinstance(map, collections.abc.Mapping):
        raise TypeError("map must be a mapping of institution types to "
                        f"actors, not {type(map).__name__}")
    if progress is None:
        progress = sys.stderr is not None and sys.stderr.isatty()
    for name, value in (("keep_duplicates", keep_duplicates),
                        ("no_xpac", no_xpac), ("progress", progress)):
        if not isinstance(value, bool) and not (
                np is not None and isinstance(value, np.bool_)):
            raise TypeError(f"{name} must be True or False, not {value!r}")
    jobs = _threads(threads)
    # Checked before any work is read.
    _uncertainty(uncertainty, bootstrap, level, seed)
    mappings = [f"{kind}={actor}" for kind, actor in map.items()]
    works = _native.count_works(file_list, groups, mappings,
                                institution_files, bool(keep_duplicates),
                                bool(no_xpac), jobs, bool(progress))
    for problem in works.problems[:_NAMED_ONE_BY_ONE]:
        warnings.warn(f"{problem}; left out, counted as unplaced.",
                      WorksWarning, stacklevel=2)
    if works.summary.get("problems", 0) > _NAMED_ONE_BY_ONE:
        warnings.warn(f"{works.summary['problems']} texts left out in all.",
                      WorksWarning, stacklevel=2)
    summary = dict(works.summary, text=works.text)
    width = len(RECORD_COUNT_COLUMNS)
    count_lists = [list(works.counts[k::width]) for k in range(width)]
    out: Dict[Any, Any] = {}
    for g, (name, values) in enumerate(zip(works.names, works.values)):
        if g in works.number_columns:
            out[name] = [None if v == "" else
                         int(v) if v.lstrip("-").isdigit() else float(v)
                         for v in values]
        else:
            out[name] = [None if v == "" else v for v in values]
    out.update(zip(RECORD_COUNT_COLUMNS, count_lists))
    if pd is not None:
        frame = pd.DataFrame({name: (
            pd.array(values) if works.names.index(name) in
            works.number_columns else pd.Series(values, dtype=object))
            for name, values in out.items() if name in works.names})
        for count_name, counts in zip(RECORD_COUNT_COLUMNS, count_lists):
            frame[count_name] = np.asarray(counts, dtype=np.int64)
        result = tables(frame, threads=threads, uncertainty=uncertainty,
                        bootstrap=bootstrap, level=level, seed=seed)
        result.attrs["summary"] = summary
    else:
        result = Columns(tables(out, threads=threads,
                                uncertainty=uncertainty,
                                bootstrap=bootstrap, level=level, seed=seed))
        result.attrs = {"summary": summary}
    if not summary["complete"]:
        warnings.warn(works.text.rstrip("\n"), WorksWarning, stacklevel=2)
    return result
