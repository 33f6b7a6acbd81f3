# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""Tables of three to six actors, wide beside the frame's columns or long,
one row a table and measure (measures).
"""

from __future__ import annotations

import warnings
from typing import Any, Dict, List, Optional

from . import _frame, _native
from ._figures import RESULT_COLUMNS, MissingCountWarning
from ._frame import (Frame, _as_frame, _columns_of, _count_column,
                     _is_frame, _missing_reads_as, _missing_warning,
                     _threads)
from ._uncertainty import _uncertainty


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
        warnings.warn(_missing_warning(figures, frame), MissingCountWarning,
                      stacklevel=4)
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
        elif _frame.pd is None:
            values = next(numbers)
            added[name] = [
                None if value != value else int(value) for value in values
            ] if kind == _native.ACTOR_WHOLE and name != "seed" else list(
                values)
        else:
            floats = _frame.np.frombuffer(next(numbers),
                                          dtype=_frame.np.float64)
            # The seed, up to 2**53 - 1, stays a float, as beside tables of
            # three.
            if kind == _native.ACTOR_WHOLE and name != "seed":
                nan = _frame.np.isnan(floats)
                added[name] = _frame.pd.arrays.IntegerArray(
                    _frame.np.where(nan, 0, floats).astype(_frame.np.int64),
                    nan)
            else:
                added[name] = floats
    if _frame.pd is None:
        out: Dict[Any, Any] = {label: list(column)
                               for label, column in zip(labels, columns)}
        out.update(added)
        return out
    added_frame = _frame.pd.DataFrame(
        {name: (_frame.pd.Series(values, dtype=object).to_numpy()
                if isinstance(values, list) else values)
         for name, values in added.items()}, index=frame.index)
    if not any(name in frame.columns for name in found.names):
        return _frame.pd.concat([frame, added_frame], axis=1)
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
        ``error``. Its index has the levels of the frame's index, the
        label of each row's table (``result.loc[label]`` is the table's
        rows), and ``n``, the row's place among its table's rows from 0,
        so that no row's label is another's. Without pandas, the same
        columns as a dict of lists.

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
    frame = _as_frame(frame)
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
    if _frame.pd is None:
        out: Dict[Any, Any] = {}
        for p in kept:
            column = list(columns[p])
            out[labels[p]] = [column[t] for t in tables_of]
        out.update(measure=figures.measures, subset=figures.subsets,
                   value=list(figures.values), error=figures.errors)
        return out
    take = _frame.np.asarray(tables_of, dtype=_frame.np.int64)
    parts = [columns[p].iloc[take].reset_index(drop=True) for p in kept]
    parts += [
        _frame.pd.Series(figures.measures, dtype=object),
        _frame.pd.Series(figures.subsets, dtype=object),
        _frame.pd.Series(_frame.np.frombuffer(figures.values,
                                              dtype=_frame.np.float64)),
        _frame.pd.Series(figures.errors, dtype=object)]
    result = _frame.pd.concat(parts, axis=1, ignore_index=True)
    result.columns = [labels[p] for p in kept] + [
        "measure", "subset", "value", "error"]
    # Each row by its table's index label and its place among the table's
    # rows, so that no label is given twice and .loc[label] still takes a
    # table's rows.
    index = frame.index.take(take)
    within = _frame.np.zeros(len(take), dtype=_frame.np.int64)
    if len(take):
        starts = _frame.np.r_[True, take[1:] != take[:-1]]
        first = _frame.np.maximum.accumulate(
            _frame.np.where(starts, _frame.np.arange(len(take)), 0))
        within = _frame.np.arange(len(take)) - first
    result.index = _frame.pd.MultiIndex.from_arrays(
        [index.get_level_values(n) for n in range(index.nlevels)] + [within],
        names=list(index.names) + ["n"])
    return result
