# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""What the functions take: pandas and numpy, when they are installed; a
frame's columns, each as the C interface reads it; and the arguments every
function checks alike.
"""

from __future__ import annotations

import collections.abc
from typing import Any, List, Optional, Tuple, Union

from . import _native

# The other modules take them from here, as _frame.pd and _frame.np, so that
# pandas can be taken away from them all at once.
try:
    import numpy as np
    import pandas as pd  # type: ignore[import]
except ImportError:  # pandas and numpy are optional
    np = None  # type: ignore[assignment]
    pd = None
__all__ = ["np", "pd"]

#: One count, as run() takes it: a text, a number (numpy's included) or a
#: missing value (None, NaN, pandas' NA).
Count = Union[str, bytes, int, float, None]

#: What ``tables`` and ``records`` take: a pandas DataFrame, or a mapping of
#: column names to sequences.
Frame = Any

#: Each function's words for a missing value: read as known (its default),
#: or left unknown, as R's package calls them.
_MISSING_CHOICES = {"tables": ("zero", "na"), "records": ("no", "unplaced")}


def _missing_reads_as(missing: Optional[str], function: str) -> bool:
    """Whether `missing` asks to read a missing value as a known one (the
    default, as None asks)."""
    known, unknown = _MISSING_CHOICES[function]
    if missing is None or missing == known:
        return True
    if missing == unknown:
        return False
    raise ValueError(f'missing must be "{known}" or "{unknown}", not '
                     f"{missing!r}")


def _threads(threads: Optional[int]) -> int:
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, int) and not (
            np is not None and isinstance(threads, np.integer)):
        raise TypeError(f"threads must be a whole number, not {threads!r}")
    if threads < 0 or threads > 2**31 - 1:
        raise ValueError("threads must be a whole number, 0 or more (0 for "
                         f"every core), not {threads}")
    return int(threads)


def _is_frame(frame: Any) -> bool:
    return pd is not None and isinstance(frame, pd.DataFrame)


def _as_frame(frame: Any) -> Any:
    """With pandas, a mapping of columns as a DataFrame; else `frame`."""
    if pd is not None and not _is_frame(frame) and isinstance(
            frame, collections.abc.Mapping):
        return pd.DataFrame(dict(frame))
    return frame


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


def _missing_warning(figures: Any, frame: Any) -> str:
    """The warning of the missing counts of `figures` (a Figures or an
    ActorFigures), naming the rows read as 0 by the frame's index labels
    (a mapping's by their positions)."""
    if not figures.zero_rows:
        return str(figures.warning)
    labels = [repr(_row_label(frame, row)) for row in figures.zero_rows[:5]]
    return _native.zero_counts_sentence(len(figures.zero_rows), labels,
                                        figures.zero_columns)


def _refuse_booleans(name: str, where: str) -> TypeError:
    return TypeError(f"column {name!r} holds True/False{where}, which are "
                     "not counts: give each count as a number or a text")


def _count_column(column: Any, name: str, frame: Any) -> _native.Column:
    """One count column as the C interface reads it; TypeError naming the
    column (and the row) for values that are no counts."""
    try:
        return _native_column(column, name, papers=False)
    except _native.NotACount as value:
        raise TypeError(
            f"column {name!r} holds {value.value!r} in row "
            f"{_row_label(frame, value.row)!r}, which is not a count: give "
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
