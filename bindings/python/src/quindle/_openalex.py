# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""OpenAlex works counted into tables by group (openalex)."""

from __future__ import annotations

import collections.abc
import os
import sys
import warnings
from typing import Any, Dict, List, Optional, Union

from . import _frame, _native
from ._frame import _threads
from ._tables import tables
from ._uncertainty import _uncertainty


class WorksWarning(UserWarning):
    """Works that ``openalex`` read but did not count in full: texts that
    are not works, works passed over or unplaced, files cut short,
    institutions left untyped."""


class Columns(Dict[Any, Any]):
    """Without pandas, what ``openalex`` returns: a dict of column names to
    lists, with ``attrs`` as a DataFrame has it."""

    attrs: Dict[str, Any]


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
             progress: Optional[bool] = None, actors: str = "UIG",
             foreign: Optional[str] = None) -> Any:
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
        actors: the actors, three to six letters, "UIG" by default. With
            others, such as "UIGP", ``map`` may name any of them
            (``{"nonprofit": "P"}``), the counts are the columns of every
            mix of them, and the figures those ``tables(...,
            actors=...)`` adds, as ``quindle-tables --openalex --actors``
            gives them.
        foreign: a country's two-letter code, such as "NL": the actor F
            (added to ``actors`` if they lack it) is present on a work with
            an institution outside that country, as ``quindle-tables
            --openalex --foreign`` counts it.

    Returns:
        With pandas, a DataFrame, one row a group, sorted as the tool sorts
        them: the group columns, named by their paths (numbers where every
        value is one, such as a year); ``UI``, ``UG``, ``IG``, ``UIG``,
        ``U``, ``I``, ``G``, ``other`` and ``unplaced`` (int64; with other
        ``actors``, the counts of every mix of them); then the figures as
        ``tables`` gives them. ``result.attrs["summary"]`` is a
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
        WorksWarning: one for all the texts that could not be counted in
            full (not a work, or a work with no group), naming the first
            ten with their files and lines; and the summary, when not every
            work read was counted and placed.

    Raises:
        KeyboardInterrupt: Ctrl-C while the works were read; nothing is
            returned.
        FileNotFoundError: a file of ``files`` or ``institutions`` is not
            there.
        ValueError: a file cannot be read, a path of ``by`` is no path or
            no work read has a value there, a ``map`` entry is not one of
            the actors, ``actors`` or ``foreign`` cannot be, ``threads``
            is negative, or ``bootstrap``, ``level`` or ``seed`` is out of
            range; also when this copy of the package was built without the
            JSON reader, saying what to install.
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
                _frame.np is not None and isinstance(value, _frame.np.bool_)):
            raise TypeError(f"{name} must be True or False, not {value!r}")
    jobs = _threads(threads)
    if not isinstance(actors, str):
        raise TypeError(f"actors must be a text of three to six letters, "
                        f"such as \"UIGP\", not {actors!r}")
    if foreign is not None and not isinstance(foreign, str):
        raise TypeError("foreign must be a country's two-letter code, such "
                        f"as \"NL\", not {foreign!r}")
    # Checked before any work is read.
    _uncertainty(uncertainty, bootstrap, level, seed)
    mappings = [f"{kind}={actor}" for kind, actor in map.items()]
    works = _native.count_works(file_list, groups, mappings,
                                institution_files, bool(keep_duplicates),
                                bool(no_xpac), jobs, bool(progress),
                                actors, foreign)
    if works.problems_warning:
        warnings.warn(works.problems_warning, WorksWarning, stacklevel=2)
    summary = dict(works.summary, text=works.text)
    width = len(works.count_names)
    count_lists = [list(works.counts[k::width]) for k in range(width)]
    out: Dict[Any, Any] = {}
    for g, (name, values) in enumerate(zip(works.names, works.values)):
        if g in works.number_columns:
            out[name] = [None if v == "" else
                         int(v) if v.lstrip("-").isdigit() else float(v)
                         for v in values]
        else:
            out[name] = [None if v == "" else v for v in values]
    out.update(zip(works.count_names, count_lists))
    if _frame.pd is not None:
        frame = _frame.pd.DataFrame({name: (
            _frame.pd.array(values) if works.names.index(name) in
            works.number_columns else _frame.pd.Series(values, dtype=object))
            for name, values in out.items() if name in works.names})
        for count_name, counts in zip(works.count_names, count_lists):
            frame[count_name] = _frame.np.asarray(counts,
                                                  dtype=_frame.np.int64)
        result = tables(frame, threads=threads, uncertainty=uncertainty,
                        bootstrap=bootstrap, level=level, seed=seed,
                        actors=works.letters)
        result.attrs["summary"] = summary
    else:
        result = Columns(tables(out, threads=threads,
                                uncertainty=uncertainty,
                                bootstrap=bootstrap, level=level, seed=seed,
                                actors=works.letters))
        result.attrs = {"summary": summary}
    if not summary["complete"]:
        warnings.warn(works.text.rstrip("\n"), WorksWarning, stacklevel=2)
    return result
