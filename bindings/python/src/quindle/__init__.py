# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""T(uig), I and R of university-industry-government tables, in millibits.

Each table is eight counts: UI, UG, IG, UIG, U, I, G and other. The figures
come from the same C++ calculation as Quindle's window, its browser page and
its command-line tool ``quindle-tables``, compiled into this package, so they
are the same to the last bit.

``tables(frame)`` adds the figures to every row of a data frame;
``run(UI=..., ...)`` computes one table; ``records(frame, by=...)`` counts
papers, one a row, into tables by group and computes each.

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

import warnings
from collections.abc import Mapping
from dataclasses import dataclass
from typing import Any, Hashable, Optional, Sequence, Union

import numpy as np
import pandas as pd

from . import _core

__all__ = ["Result", "run", "tables", "records", "RESULT_COLUMNS",
           "RECORD_COUNT_COLUMNS", "UnplacedWarning", "__version__"]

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


# numpy's kinds of number and the widths the native part reads them in.
_NUMBER_KINDS = {"f": np.float64, "i": np.int64, "u": np.uint64}


def _count_values(column: pd.Series, name: str) -> np.ndarray:
    """One count column in a form the native part reads: float64, int64 or
    uint64 numbers, or objects (texts, numbers, pandas' missing values)."""
    dtype = column.dtype
    if isinstance(dtype, pd.CategoricalDtype):
        column = column.astype(object)
        dtype = column.dtype
    if isinstance(dtype, np.dtype):
        if dtype.kind in _NUMBER_KINDS:
            return column.to_numpy(dtype=_NUMBER_KINDS[dtype.kind])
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


def _frame_of(frame: Any, function: str = "tables") -> pd.DataFrame:
    if isinstance(frame, pd.DataFrame):
        return frame
    if isinstance(frame, Mapping):
        return pd.DataFrame(dict(frame))
    raise TypeError(
        f"{function}() takes a pandas DataFrame or a mapping of column names "
        f"to columns, not {type(frame).__name__}")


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


class UnplacedWarning(UserWarning):
    """A paper that ``records`` could not read: it is counted as unplaced."""


# Papers that could not be read are each named in a warning of their own up
# to this many, then counted in one, as the tool reports them.
_NAMED_ONE_BY_ONE = 100


def _paper_values(column: pd.Series) -> np.ndarray:
    """One column of papers in a form the native part reads: float64, int64,
    uint64 or bool, or objects (which it reads one by one)."""
    dtype = column.dtype
    if isinstance(dtype, np.dtype):
        if dtype.kind in _NUMBER_KINDS:
            return column.to_numpy(dtype=_NUMBER_KINDS[dtype.kind])
        if dtype.kind == "b":
            return column.to_numpy(dtype=bool)
    return column.to_numpy(dtype=object)


def _label(label: Any) -> Any:
    return label.item() if isinstance(label, np.generic) else label


def records(frame: Union[pd.DataFrame, Mapping[Any, Any]], *,
            by: Union[Hashable, Sequence[Hashable], None] = None,
            types: Optional[Hashable] = None,
            map: Optional[Mapping[Any, Optional[str]]] = None,
            ) -> pd.DataFrame:
    """Counts papers, one a row, into tables by group, and computes each.

    A paper counts once, in exactly one of the eight cells, by which of
    university (U), industry (I) and government (G) appear among its
    institutions: all three make UIG; two make UI, UG or IG; one makes U, I
    or G; none of them (only other kinds of institution) makes other. A
    paper with no typed institution at all cannot be placed: it is counted
    in ``unplaced`` beside the counts. The papers are counted by the code of
    ``quindle-tables --records``: every value is taken as the text a file of
    papers would hold in its field, so a frame and the same papers written
    to a file give the same tables.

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
            "x" or blank (any letter case); a missing value is blank.
        map: institution types and the actor each stands for, "U", "I", "G"
            or "none"; added to, and overriding, OpenAlex's types: education
            is U, company I, government G, every other type none.

    Columns are found by name as the tool finds them (letter case and
    surrounding white space ignored); a value counts as its text: a whole
    number by its digits, a float by its shortest text (2020.0 is "2020"),
    True and False as 1 and 0, a missing value (None, NaN, NA) empty.

    Returns:
        A new DataFrame, one row a group, sorted by the group values
        (numbers as numbers, numbers before words, papers without a value
        last): the group columns, named as in ``by``; the counts ``UI``,
        ``UG``, ``IG``, ``UIG``, ``U``, ``I``, ``G``, ``other`` and
        ``unplaced`` (int64); then the figures as ``tables`` gives them.
        A group column keeps the type of the frame's column: its value in
        each group is that of the group's first paper, so integer years
        stay integers, texts stay texts, and the group of papers without a
        value shows their missing value. Values that read as the same text
        (1 and "1", or None and NaN) are one group.

    Warns:
        UnplacedWarning: for each paper that cannot be read (a flag that is
            none of the words), naming its row by the frame's index and
            why; the paper is counted as unplaced.

    Raises:
        ValueError: a column that is named is missing, a ``map`` entry is
            not one of the actors, or a group column takes the name of a
            count column or of a column of the result.
        TypeError: ``frame`` is neither a DataFrame nor a mapping, or
            ``map`` is not a mapping.

    Example:
        >>> import quindle
        >>> papers = {"year": [2019, 2019, 2020, 2020, 2020],
        ...           "U": [1, 1, 1, "yes", None], "I": [1, 0, 0, "yes", ""],
        ...           "G": [0, 1, False, True, "x"]}
        >>> out = quindle.records(papers, by="year")
        >>> out[["year", "UI", "UG", "UIG", "U", "G", "unplaced", "T_mbit"]]
           year  UI  UG  UIG  U  G  unplaced  T_mbit
        0  2019   1   1    0  0  0         0    0.00
        1  2020   0   0    1  1  1         0 -415.04
        >>> quindle.records({"types": ["education;company", "government",
        ...                            "nonprofit", None]}, types="types",
        ...                 map={"nonprofit": "G"}).iloc[0, :9].tolist()
        [1, 0, 0, 0, 0, 0, 2, 0, 1]
    """
    data = _frame_of(frame, "records")
    if by is None:
        groups: list[Any] = []
    elif isinstance(by, (str, bytes)) or not pd.api.types.is_list_like(by):
        groups = [by]
    else:
        groups = list(by)
    if map is None:
        map = {}
    if not isinstance(map, Mapping):
        raise TypeError("map must be a mapping of institution types to "
                        f"actors, not {type(map).__name__}")
    for name in groups:
        if str(name) in ("unplaced",) + RESULT_COLUMNS:
            raise ValueError(
                f"by names {name}, a column the result has itself; rename "
                "the frame's column to group by it.")
    # The tool's words: TYPE=ACTOR, read and refused by the same code.
    mappings = [f"{kind}={actor}" for kind, actor in map.items()]
    positions, first, count_names, counts, problems = _core.count_papers(
        [str(name) for name in data.columns],
        lambda position: _paper_values(data.iloc[:, position]), len(data),
        None if types is None else str(types), [str(name) for name in groups],
        mappings)

    for row, why in problems[:_NAMED_ONE_BY_ONE]:
        warnings.warn(f"row {_label(data.index[row])!r}: {why}; left out, "
                      "counted as unplaced.", UnplacedWarning, stacklevel=2)
    if len(problems) > _NAMED_ONE_BY_ONE:
        warnings.warn(f"{len(problems)} papers left out in all, counted as "
                      "unplaced.", UnplacedWarning, stacklevel=2)

    parts = [data.iloc[first, position].reset_index(drop=True)
             for position in positions]
    parts += [pd.Series(counts[:, k], dtype=np.int64)
              for k in range(len(count_names))]
    out = pd.concat(parts, axis=1, ignore_index=True)
    out.columns = groups + list(count_names)
    return tables(out)
