# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""Papers, one a row, counted into tables by group (records)."""

from __future__ import annotations

import collections.abc
import warnings
from typing import Any, Dict, List, Optional, Union

from . import _frame, _native
from ._figures import RESULT_COLUMNS
from ._frame import (Frame, _as_frame, _columns_of, _is_frame,
                     _missing_reads_as, _native_column, _row_label)
from ._tables import tables
from ._uncertainty import _uncertainty

#: The columns ``records`` gives each group after its group columns and
#: before the figures, in order.
RECORD_COUNT_COLUMNS = ("UI", "UG", "IG", "UIG", "U", "I", "G", "other",
                        "unplaced")


class UnplacedWarning(UserWarning):
    """Papers that ``records`` counted as unplaced: a paper it could not
    read, or papers with a missing flag."""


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
        missing: what a missing flag (None, NaN, pandas' NA, as pandas
            reads an empty CSV field) is. "no" (the default; None too)
            reads it as absent, as ``quindle-tables --records`` and a
            spreadsheet read an empty cell; "unplaced" counts the paper as
            unplaced, and an ``UnplacedWarning`` says how many papers.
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
            why; and, with ``missing="unplaced"``, how many papers had a
            missing flag. Such papers are counted as unplaced.

    Raises:
        ValueError: a column that is named is missing, ``missing`` is not
            "no" or "unplaced", a ``map`` entry is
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
    frame = _as_frame(frame)
    labels, columns = _columns_of(frame, "records")
    rows = len(frame) if _is_frame(frame) else (
        len(columns[0]) if columns else 0)
    if by is None:
        groups: List[Any] = []
    elif isinstance(by, (str, bytes)) or not isinstance(
            by, (list, tuple)) and not (
            _frame.np is not None and isinstance(by, _frame.np.ndarray)
    ) and not (_frame.pd is not None and isinstance(by, _frame.pd.Index)):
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
    if _frame.pd is None:
        out: Dict[Any, Any] = {}
        for group, position in zip(groups, counted.groups):
            column = list(columns[position])
            out[group] = [column[row] for row in counted.first]
        out.update(zip(counted.names, count_lists))
        return tables(out, uncertainty=uncertainty, bootstrap=bootstrap,
                      level=level, seed=seed, actors=actors)
    parts = [columns[position].iloc[counted.first].reset_index(drop=True)
             for position in counted.groups]
    parts += [_frame.pd.Series(values, dtype=_frame.np.int64)
              for values in count_lists]
    result = _frame.pd.concat(parts, axis=1, ignore_index=True) if parts else (
        _frame.pd.DataFrame())
    result.columns = groups + counted.names
    return tables(result, uncertainty=uncertainty, bootstrap=bootstrap,
                  level=level, seed=seed, actors=actors)
