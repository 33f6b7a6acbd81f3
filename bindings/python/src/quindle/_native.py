# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""The package's way into libquindle.so, Quindle's C interface, through
ctypes: columns go in as plain arrays and texts, figures come back as plain
arrays. Nothing here depends on the version of Python or of numpy: one
library serves them all.
"""

from __future__ import annotations

import collections.abc
import ctypes
import errno
import math
import numbers
import os
import sys
import threading
from array import array
from itertools import accumulate
from pathlib import Path
from typing import Any, Callable, Dict, List, Optional, Tuple

_library = ctypes.CDLL(str(Path(__file__).with_name("libquindle.so")))

REALS, INTEGERS, NATURALS, FLAGS, TEXTS, UNREAD = range(6)
DONE, REFUSED, STOPPED, FAILED = range(4)

_Bytes = ctypes.POINTER(ctypes.c_uint8)
_Int64s = ctypes.POINTER(ctypes.c_int64)
_Names = ctypes.POINTER(ctypes.c_char_p)


class _Column(ctypes.Structure):
    kind: int
    values: Optional[int]
    text: Optional[bytes]
    ends: Any
    real: Any
    missing: Any
    _fields_ = [("kind", ctypes.c_int32), ("values", ctypes.c_void_p),
                ("text", ctypes.c_char_p), ("ends", _Int64s),
                ("real", _Bytes), ("missing", _Bytes)]


class _Figures(ctypes.Structure):
    T: Any
    I: Any
    R: Any
    convergence: Any
    iterations: Any
    ran: Any
    _fields_ = [("T", ctypes.POINTER(ctypes.c_double)),
                ("I", ctypes.POINTER(ctypes.c_double)),
                ("R", ctypes.POINTER(ctypes.c_double)),
                ("convergence", ctypes.POINTER(ctypes.c_double)),
                ("iterations", _Int64s), ("ran", _Bytes)]


class _Words(ctypes.Structure):
    by_column: Optional[bytes]
    types_column: Optional[bytes]
    types: Optional[bytes]
    map_entry: Optional[bytes]
    actors: Optional[bytes]
    missing_zero: Optional[bytes]
    missing_no: Optional[bytes]
    bootstrap: Optional[bytes]
    level: Optional[bytes]
    seed: Optional[bytes]
    actor_letters: Optional[bytes]
    missing_na: Optional[bytes]
    _fields_ = [(name, ctypes.c_char_p)
                for name in ("by_column", "types_column", "types",
                             "map_entry", "actors", "missing_zero",
                             "missing_no", "bootstrap", "level", "seed",
                             "actor_letters", "missing_na")]


class _Uncertainty(ctypes.Structure):
    standard_errors: int
    replicates: float
    level: float
    seed: float
    _fields_ = [("standard_errors", ctypes.c_int32),
                ("replicates", ctypes.c_double),
                ("level", ctypes.c_double), ("seed", ctypes.c_double)]


_Answer = ctypes.c_void_p


def _declare(name: str, result: Any, *arguments: Any) -> Any:
    function = getattr(_library, name)
    function.restype = result
    function.argtypes = arguments
    return function


_status = _declare("quindle_status", ctypes.c_int32, _Answer)
_message = _declare("quindle_message", ctypes.c_void_p, _Answer,
                    ctypes.POINTER(ctypes.c_int64))
_notes = _declare("quindle_notes", ctypes.c_int64, _Answer,
                  ctypes.POINTER(_Int64s), ctypes.POINTER(_Int64s),
                  ctypes.POINTER(ctypes.c_void_p))
_numbers = _declare("quindle_answer_numbers", ctypes.c_int64, _Answer,
                    ctypes.c_char_p, ctypes.POINTER(_Int64s))
_texts = _declare("quindle_answer_texts", ctypes.c_int64, _Answer,
                  ctypes.c_char_p, ctypes.POINTER(_Int64s),
                  ctypes.POINTER(ctypes.c_void_p))
_reals = _declare("quindle_answer_reals", ctypes.c_int64, _Answer,
                  ctypes.c_char_p,
                  ctypes.POINTER(ctypes.POINTER(ctypes.c_double)))
_free = _declare("quindle_free", None, _Answer)
_cell_names = _declare("quindle_cell_names", ctypes.c_char_p)
_count_columns = _declare("quindle_count_columns", _Answer, _Names,
                          ctypes.c_int64)
_uncertainty_columns = _declare("quindle_uncertainty_columns", _Answer,
                                ctypes.POINTER(_Uncertainty),
                                ctypes.POINTER(_Words))
_tables = _declare("quindle_tables", _Answer, ctypes.POINTER(_Column),
                   _Names, ctypes.c_int64, ctypes.c_int32, ctypes.c_int32,
                   ctypes.POINTER(_Words), ctypes.POINTER(_Uncertainty),
                   ctypes.POINTER(ctypes.c_int32), ctypes.c_void_p,
                   ctypes.c_void_p, ctypes.POINTER(_Figures),
                   ctypes.POINTER(ctypes.c_double))
_actor_columns = _declare("quindle_actor_columns", _Answer, _Names,
                          ctypes.c_int64, ctypes.c_char_p,
                          ctypes.POINTER(_Words),
                          ctypes.POINTER(_Uncertainty))
_actor_tables = _declare("quindle_actor_tables", _Answer,
                         ctypes.POINTER(_Column), _Names, ctypes.c_int64,
                         ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32,
                         ctypes.c_int32, ctypes.POINTER(_Words),
                         ctypes.POINTER(_Uncertainty),
                         ctypes.POINTER(ctypes.c_int32), ctypes.c_void_p,
                         ctypes.c_void_p, ctypes.POINTER(ctypes.c_double))
_zero_counts_sentence = _declare(
    "quindle_zero_counts_sentence", _Answer, ctypes.c_int64, _Names,
    ctypes.c_int64, _Names, ctypes.c_int64, ctypes.POINTER(_Words))
_actor_paper_columns = _declare(
    "quindle_actor_paper_columns", _Answer, _Names, ctypes.c_int64,
    ctypes.c_char_p, _Names, ctypes.c_int64, ctypes.c_char_p,
    ctypes.POINTER(_Words))
_count_actor_papers = _declare(
    "quindle_count_actor_papers", _Answer, _Names, ctypes.POINTER(_Column),
    ctypes.c_int64, ctypes.c_int64, ctypes.c_char_p, _Names, ctypes.c_int64,
    _Names, ctypes.c_int64, ctypes.c_int32, ctypes.c_char_p,
    ctypes.POINTER(_Words))
_paper_columns = _declare("quindle_paper_columns", _Answer, _Names,
                          ctypes.c_int64, ctypes.c_char_p, _Names,
                          ctypes.c_int64, ctypes.POINTER(_Words))
_count_papers = _declare("quindle_count_papers", _Answer, _Names,
                         ctypes.POINTER(_Column), ctypes.c_int64,
                         ctypes.c_int64, ctypes.c_char_p, _Names,
                         ctypes.c_int64, _Names, ctypes.c_int64,
                         ctypes.c_int32, ctypes.POINTER(_Words))

#: The cells' short names in cell order (other, I, U, UI, G, IG, UG, UIG).
CELL_NAMES: Tuple[str, ...] = tuple(_cell_names().decode().split(" "))

# This package's words for its arguments, in the sentences of the C++.
_WORDS = _Words(b'by="{name}"', b'types="{name}"', b"types",
                b'map={"{type}": "{actor}"}', b'"U", "I", "G" or "none"',
                b'missing="zero"', b'missing="no"', b"bootstrap",
                b"level", b"seed", b"actors", b'missing="na"')


def _text(data: bytes) -> str:
    # A sentence may quote a value given as bytes, which need not be UTF-8.
    return data.decode("utf-8", "replace")


def _utf8(text: str) -> bytes:
    # A lone surrogate has no UTF-8 form: it becomes a character no count
    # holds, so that its row is refused rather than the call.
    return text.encode("utf-8", "replace")


def _names(texts: collections.abc.Sequence[str]) -> Any:
    return (ctypes.c_char_p * max(len(texts), 1))(*[_utf8(t) for t in texts])


class Answer:
    """What a call of the C interface answered, freed when dropped."""

    def __init__(self, handle: Optional[int]):
        if not handle:
            raise MemoryError("Quindle's C interface is out of memory")
        self._handle = handle

    def __del__(self) -> None:
        _free(self._handle)

    @property
    def status(self) -> int:
        return int(_status(self._handle))

    @property
    def message(self) -> str:
        size = ctypes.c_int64()
        address = _message(self._handle, ctypes.byref(size))
        return _text(ctypes.string_at(address, size.value))

    @staticmethod
    def _counted(count: int, name: str) -> int:
        if count < 0:
            raise KeyError(f"the answer has no field {name!r}")
        return count

    def numbers(self, name: str) -> "array[int]":
        """The whole numbers of the field `name`."""
        values = _Int64s()
        count = self._counted(_numbers(self._handle, name.encode(),
                                       ctypes.byref(values)), name)
        out = array("q")
        if count:
            out.frombytes(ctypes.string_at(values, 8 * count))
        return out

    def texts(self, name: str) -> List[str]:
        """The texts of the field `name`."""
        ends, text = _Int64s(), ctypes.c_void_p()
        count = self._counted(_texts(self._handle, name.encode(),
                                     ctypes.byref(ends), ctypes.byref(text)),
                              name)
        if not count:
            return []
        end_list = array("q", ctypes.string_at(ends, 8 * count))
        joined = ctypes.string_at(text, end_list[-1]) if end_list[-1] else b""
        begins = [0, *end_list[:-1]]
        return [_text(joined[begin:end])
                for begin, end in zip(begins, end_list)]

    def reals(self, name: str) -> "array[float]":
        """The doubles of the field `name`."""
        values = ctypes.POINTER(ctypes.c_double)()
        count = self._counted(_reals(self._handle, name.encode(),
                                     ctypes.byref(values)), name)
        out = array("d")
        if count:
            out.frombytes(ctypes.string_at(values, 8 * count))
        return out

    def notes(self) -> List[Tuple[int, str]]:
        rows, ends, text = _Int64s(), _Int64s(), ctypes.c_void_p()
        count = _notes(self._handle, ctypes.byref(rows), ctypes.byref(ends),
                       ctypes.byref(text))
        if not count:
            return []
        row_list = array("q", ctypes.string_at(rows, 8 * count))
        end_list = array("q", ctypes.string_at(ends, 8 * count))
        joined = ctypes.string_at(text, end_list[-1]) if end_list[-1] else b""
        begins = [0, *end_list[:-1]]
        return [(row, _text(joined[begin:end]))
                for row, begin, end in zip(row_list, begins, end_list)]

    def raise_if_refused(self) -> None:
        if self.status == REFUSED:
            raise ValueError(self.message)
        if self.status == STOPPED:
            raise KeyboardInterrupt
        if self.status == FAILED:
            raise RuntimeError(self.message)


def count_columns(names: collections.abc.Sequence[str]) -> List[int]:
    """The positions of the eight count columns among `names`, in cell
    order; ValueError naming every count column missing or named twice."""
    answer = Answer(_count_columns(_names(names), len(names)))
    answer.raise_if_refused()
    return list(answer.numbers("counts"))


# --- Columns ---------------------------------------------------------------

class Column:
    """One column as the C interface reads it, keeping its buffers alive."""

    def __init__(self, kind: int, values: Any = None, text: bytes = b"",
                 ends: Optional["array[int]"] = None, real: Optional[Any] = None,
                 missing: Optional[Any] = None):
        self.kind = kind
        self._keep = (values, text, ends, real, missing)
        self.struct = _Column(kind, _address(values), text,
                              ctypes.cast(_address(ends) or 0, _Int64s),
                              ctypes.cast(_address(real) or 0, _Bytes),
                              ctypes.cast(_address(missing) or 0, _Bytes))


def _address(buffer: Any) -> Optional[int]:
    if buffer is None:
        return None
    if isinstance(buffer, array):
        return buffer.buffer_info()[0] if len(buffer) else None
    if isinstance(buffer, bytearray):
        if not buffer:
            return None
        return ctypes.addressof(ctypes.c_char.from_buffer(buffer))
    # A numpy array.
    return int(buffer.ctypes.data) if buffer.size else None


UNREAD_COLUMN = Column(UNREAD)

#: numpy's kinds of number, the kind the C interface reads them as, and the
#: width it reads them in.
NUMBER_KINDS = {"f": (REALS, "float64"), "i": (INTEGERS, "int64"),
                "u": (NATURALS, "uint64")}


def number_column(values: Any, missing: Any = None) -> Column:
    """A numpy array of numbers (kind f, i or u) as a column; NaN is a
    missing value, and so is every row `missing` marks."""
    kind, width = NUMBER_KINDS[values.dtype.kind]
    import numpy as np
    values = np.ascontiguousarray(values, dtype=width)
    if kind == REALS:
        nan = np.isnan(values)
        missing = nan if missing is None else (nan | missing)
    if missing is not None:
        missing = np.ascontiguousarray(missing, dtype=np.uint8)
        if not missing.any():
            missing = None
    return Column(kind, values, missing=missing)


def flag_column(values: Any, missing: Any = None) -> Column:
    import numpy as np
    flags = np.ascontiguousarray(values, dtype=np.uint8)
    if missing is not None:
        missing = np.ascontiguousarray(missing, dtype=np.uint8)
    return Column(FLAGS, flags, missing=missing)


def _pandas_missing() -> Tuple[Any, ...]:
    pandas = sys.modules.get("pandas")
    return (pandas.NA, pandas.NaT) if pandas is not None else ()


def is_missing(value: Any) -> bool:
    """None, NaN (of any kind of number) and pandas' NA and NaT."""
    if value is None or any(value is m for m in _pandas_missing()):
        return True
    if isinstance(value, float):
        return value != value
    if isinstance(value, complex):
        return False
    if isinstance(value, numbers.Number):
        try:
            return math.isnan(float(value))  # type: ignore[arg-type]
        except (TypeError, ValueError, OverflowError):
            return False
    return False


def _is_bool(value: Any) -> bool:
    return isinstance(value, bool) or type(value).__name__ == "bool_"


class NotACount(TypeError):
    """A value no count is read from (True, False, a date, ...) where a
    count is wanted; `row` is its position."""

    def __init__(self, row: int, value: Any):
        super().__init__(row, value)
        self.row = row
        self.value = value


def _whole(value: Any) -> Optional[int]:
    if isinstance(value, int):
        return value
    if isinstance(value, numbers.Integral):
        return int(value)
    return None


def object_column(values: collections.abc.Sequence[Any], papers: bool = False) -> Column:
    """A sequence of objects as a column: texts as they stand, whole
    numbers by their digits, other numbers as doubles for the C++ to write,
    missing values (None, NaN, NA) marked. For papers, True and False are 1
    and 0, a list is its elements joined by ';' and anything else its
    str(); for counts, any other value (True, False, a date) raises
    NotACount."""
    rows = len(values)
    try:
        # Texts alone, none holding a NUL: each is followed by one, and the
        # C++ finds where they end.
        joined = "\0".join(values)
    except TypeError:
        joined = None
    if joined is not None and joined.count("\0") == rows - 1 and rows:
        return Column(TEXTS, text=_utf8(joined))
    pieces: List[bytes] = []
    reals = array("d", bytes(8 * rows))
    real = bytearray(rows)
    missing = bytearray(rows)
    for row, value in enumerate(values):
        piece = b""
        if isinstance(value, str):
            piece = _utf8(value)
        elif isinstance(value, bytes):
            piece = value
        elif _is_bool(value):
            if not papers:
                raise NotACount(row, value)
            piece = b"1" if value else b"0"
        elif is_missing(value):
            missing[row] = 1
        elif papers and isinstance(value, (list, tuple)) or (
                papers and type(value).__name__ == "ndarray"):
            piece = b";".join(_field_bytes(v) for v in value)
        elif _whole(value) is not None:
            piece = str(_whole(value)).encode()
        elif isinstance(value, numbers.Number) and not issubclass(
                type(value), complex):
            reals[row] = float(value)  # type: ignore[arg-type]
            real[row] = 1
        elif not papers:
            raise NotACount(row, value)
        else:
            piece = _utf8(str(value))
        pieces.append(piece)
    return Column(TEXTS, reals, b"".join(pieces),
                  array("q", accumulate(map(len, pieces))),
                  real if any(real) else None,
                  missing if any(missing) else None)


def _field_bytes(value: Any) -> bytes:
    """One element of a list of institution types as its text."""
    if isinstance(value, str):
        return _utf8(value)
    if value is None or is_missing(value):
        return b""
    return _utf8(str(value))


# --- Calls -----------------------------------------------------------------

# Frames this small are computed on the calling thread: a thread of its own,
# which lets Ctrl-C stop a long frame, would cost more than they take. A
# bootstrap, or a fit of more actors that does not settle, can take minutes
# for one row: those always get the thread.
_WAITED_ROWS = 2048


def _stoppable(call: Callable[[ctypes.c_int32], Any], rows: int) -> Answer:
    """Calls `call(stop)` with the interpreter's lock released; Ctrl-C sets
    the stop flag (a c_int32, passed where a pointer to one is declared),
    and the computation ends within the tables it is on. The call runs on a
    thread of its own, so that Ctrl-C meets the main thread in Python."""
    stop = ctypes.c_int32(0)
    if rows < _WAITED_ROWS:
        return Answer(call(stop))
    handles: List[int] = []
    worker = threading.Thread(
        target=lambda: handles.append(call(stop)), daemon=True)
    worker.start()
    try:
        while worker.is_alive():
            worker.join(0.1)
    except BaseException:
        stop.value = 1
        worker.join()
        if handles:
            Answer(handles[0])
        raise
    return Answer(handles[0] if handles else None)


class Figures:
    """Every row's figures, in arrays of the standard library."""

    def __init__(self, rows: int):
        self.T = array("d", bytes(8 * rows))
        self.I = array("d", bytes(8 * rows))
        self.R = array("d", bytes(8 * rows))
        self.convergence = array("d", bytes(8 * rows))
        self.iterations = array("q", bytes(8 * rows))
        self.ran = bytearray(rows)
        self.errors: List[Optional[str]] = [None] * rows
        self.warning = ""
        # The rows whose missing counts were read as 0, and their columns.
        self.zero_rows: List[int] = []
        self.zero_columns: List[str] = []
        # The columns of how sure the figures are, by name, in order.
        self.more: List[Tuple[str, "array[float]"]] = []

    def struct(self) -> _Figures:
        def pointer(buffer: Any, kind: Any) -> Any:
            return ctypes.cast(_address(buffer) or 0, ctypes.POINTER(kind))
        return _Figures(pointer(self.T, ctypes.c_double),
                        pointer(self.I, ctypes.c_double),
                        pointer(self.R, ctypes.c_double),
                        pointer(self.convergence, ctypes.c_double),
                        pointer(self.iterations, ctypes.c_int64),
                        pointer(self.ran, ctypes.c_uint8))


class Uncertainty:
    """How sure the figures are to be, as the arguments give it: B = 0 for
    no bootstrap; the seed as a double, which holds every seed there is,
    NaN for the default."""

    def __init__(self, standard_errors: bool = False, replicates: float = 0,
                 level: float = 0.95, seed: float = math.nan):
        self.struct = _Uncertainty(int(standard_errors), replicates, level,
                                   seed)
        answer = Answer(_uncertainty_columns(ctypes.byref(self.struct),
                                             ctypes.byref(_WORDS)))
        answer.raise_if_refused()
        self.columns = answer.texts("columns")


def compute(columns: collections.abc.Sequence[Column], names: collections.abc.Sequence[str], rows: int,
            threads: int, missing_as_zero: bool,
            uncertainty: Optional[Uncertainty] = None) -> Figures:
    """Every row of the eight count columns (in cell order, a refusal naming
    a count by `names`) on `threads` threads (0: one a core), with the
    columns of `uncertainty`, row r numbered r + 1 as the tool numbers it."""
    figures = Figures(rows)
    counts = (_Column * 8)(*[column.struct for column in columns])
    labels = _names(names)
    out = figures.struct()
    request = Uncertainty() if uncertainty is None else uncertainty
    more = array("d", bytes(8 * rows * len(request.columns)))
    more_pointer = ctypes.cast(_address(more) or 0,
                               ctypes.POINTER(ctypes.c_double))
    answer = _stoppable(
        lambda stop: _tables(counts, labels, rows, threads,
                             int(missing_as_zero), ctypes.byref(_WORDS),
                             ctypes.byref(request.struct), stop, None,
                             None, ctypes.byref(out), more_pointer),
        _WAITED_ROWS if request.struct.replicates else rows)
    answer.raise_if_refused()
    figures.more = [(name, more[c * rows:(c + 1) * rows])
                    for c, name in enumerate(request.columns)]
    for row, sentence in answer.notes():
        figures.errors[row] = sentence
    figures.warning = answer.message
    if missing_as_zero:
        figures.zero_rows = list(answer.numbers("zero_rows"))
        figures.zero_columns = answer.texts("zero_columns")
    return figures


def zero_counts_sentence(rows: int, labels: collections.abc.Sequence[str],
                         columns: collections.abc.Sequence[str]) -> str:
    """The warning of `rows` rows whose missing counts were read as 0, the
    first labelled by `labels`, in the count columns `columns`."""
    answer = Answer(_zero_counts_sentence(
        rows, _names(labels), len(labels), _names(columns), len(columns),
        ctypes.byref(_WORDS)))
    answer.raise_if_refused()
    return answer.message


#: The kinds of figure column quindle_actor_columns names.
ACTOR_NUMBER, ACTOR_WHOLE, ACTOR_TEXT = range(3)


class ActorColumns:
    """The count and figure columns of tables of some actors."""

    def __init__(self, answer: Answer):
        #: The actors' letters as checked, in capitals.
        self.letters = answer.texts("letters")[0]
        #: The positions of the count columns, indexed by subset.
        self.counts = list(answer.numbers("counts"))
        #: The figure columns' names and kinds, in order.
        self.names = answer.texts("names")
        self.kinds = list(answer.numbers("kinds"))
        #: Label columns named like counts of other actors, or "".
        self.note = answer.texts("note")[0]


def actor_columns(names: collections.abc.Sequence[str], actors: str,
                  uncertainty: Optional[Uncertainty] = None) -> ActorColumns:
    """The columns of tables of `actors` among `names`, with those
    `uncertainty` asks of each triad; ValueError for actors that cannot be,
    or a count column missing or named twice."""
    request = Uncertainty() if uncertainty is None else uncertainty
    answer = Answer(_actor_columns(_names(names), len(names), _utf8(actors),
                                   ctypes.byref(_WORDS),
                                   ctypes.byref(request.struct)))
    answer.raise_if_refused()
    return ActorColumns(answer)


class ActorFigures:
    """Every row's figures of tables of some actors: in the wide form a
    column of doubles for each number column, the rankings and the errors;
    in the long form the rows of each table and measure."""

    def __init__(self) -> None:
        self.numbers: List["array[float]"] = []
        self.rankings: List[str] = []
        self.errors: List[Optional[str]] = []
        self.tables: "array[int]" = array("q")
        self.values: "array[float]" = array("d")
        self.measures: List[str] = []
        self.subsets: List[str] = []
        self.warning = ""
        self.zero_rows: List[int] = []
        self.zero_columns: List[str] = []


def compute_actors(columns: collections.abc.Sequence[Column], names: collections.abc.Sequence[str],
                   rows: int, found: ActorColumns, threads: int,
                   missing_as_zero: bool, long_form: bool,
                   uncertainty: Optional[Uncertainty] = None
                   ) -> ActorFigures:
    """Every row of the count columns (indexed by subset, named by
    `names`) of the actors `found` names, wide or long."""
    figures = ActorFigures()
    counts = (_Column * len(columns))(*[column.struct for column in columns])
    labels = _names(names)
    numbers = sum(kind != ACTOR_TEXT for kind in found.kinds)
    out = array("d", bytes(0 if long_form else 8 * rows * numbers))
    out_pointer = ctypes.cast(_address(out) or 0,
                              ctypes.POINTER(ctypes.c_double))
    request = Uncertainty() if uncertainty is None else uncertainty
    answer = _stoppable(
        lambda stop: _actor_tables(counts, labels, rows,
                                   _utf8(found.letters), threads,
                                   int(missing_as_zero), int(long_form),
                                   ctypes.byref(_WORDS),
                                   ctypes.byref(request.struct), stop,
                                   None, None, out_pointer), _WAITED_ROWS)
    answer.raise_if_refused()
    figures.warning = answer.message
    if missing_as_zero:
        figures.zero_rows = list(answer.numbers("zero_rows"))
        figures.zero_columns = answer.texts("zero_columns")
    if long_form:
        figures.tables = answer.numbers("tables")
        figures.values = answer.reals("values")
        figures.measures = answer.texts("measures")
        figures.subsets = answer.texts("subsets")
        figures.errors = [None] * len(figures.tables)
    else:
        figures.numbers = [out[c * rows:(c + 1) * rows]
                           for c in range(numbers)]
        figures.rankings = answer.texts("rankings")
        figures.errors = [None] * rows
    for row, sentence in answer.notes():
        figures.errors[row] = sentence
    return figures


class PaperColumns:
    def __init__(self, groups: "array[int]", flags: "array[int]",
                 types: "array[int]"):
        self.groups = list(groups)
        self.flags = list(flags)
        self.types = list(types)

    @property
    def read(self) -> List[int]:
        return sorted(set(self.groups + self.flags + self.types))


def paper_columns(header: collections.abc.Sequence[str], types: Optional[str],
                  by: collections.abc.Sequence[str], actors: str = "UIG") -> PaperColumns:
    answer = Answer(_actor_paper_columns(
        _names(header), len(header), None if types is None else _utf8(types),
        _names(by), len(by), _utf8(actors), ctypes.byref(_WORDS)))
    answer.raise_if_refused()
    return PaperColumns(answer.numbers("groups"), answer.numbers("flags"),
                        answer.numbers("types"))


class Counted:
    def __init__(self, answer: Answer):
        self.groups = list(answer.numbers("groups"))
        self.first = list(answer.numbers("first"))
        self.counts = answer.numbers("counts")
        #: The count columns' names, unplaced last.
        self.names = answer.texts("count_names")
        self.problems = answer.notes()
        self.warning = answer.message


def count_papers(header: collections.abc.Sequence[str], columns: collections.abc.Sequence[Column], rows: int,
                 types: Optional[str], by: collections.abc.Sequence[str],
                 mappings: collections.abc.Sequence[str], missing_flag_no: bool,
                 actors: str = "UIG") -> Counted:
    structs = (_Column * max(len(columns), 1))(
        *[column.struct for column in columns])
    answer = Answer(_count_actor_papers(
        _names(header), structs, len(header), rows,
        None if types is None else _utf8(types), _names(by), len(by),
        _names(mappings), len(mappings), int(missing_flag_no),
        _utf8(actors), ctypes.byref(_WORDS)))
    answer.raise_if_refused()
    return Counted(answer)


# --- OpenAlex works ----------------------------------------------------------

# Asked on the calling thread about ten times a second while works are read:
# the text that redraws the line of progress, and whether to go on.
_WorksWatch = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_char_p,
                               ctypes.c_void_p)


class _WorksRequest(ctypes.Structure):
    files: Any
    file_count: int
    by: Any
    by_count: int
    mappings: Any
    mapped: int
    institutions: Any
    institution_count: int
    keep_duplicates: int
    leave_out_xpac: int
    jobs: int
    progress: int
    watch: Any
    watch_data: Optional[int]
    actors: Optional[bytes]
    foreign: Optional[bytes]
    _fields_ = [("files", _Names), ("file_count", ctypes.c_int64),
                ("by", _Names), ("by_count", ctypes.c_int64),
                ("mappings", _Names), ("mapped", ctypes.c_int64),
                ("institutions", _Names),
                ("institution_count", ctypes.c_int64),
                ("keep_duplicates", ctypes.c_int32),
                ("leave_out_xpac", ctypes.c_int32), ("jobs", ctypes.c_int32),
                ("progress", ctypes.c_int32), ("watch", _WorksWatch),
                ("watch_data", ctypes.c_void_p), ("actors", ctypes.c_char_p),
                ("foreign", ctypes.c_char_p)]


class _WorkWords(ctypes.Structure):
    caller: Optional[bytes]
    by_path: Optional[bytes]
    by: Optional[bytes]
    no_xpac: Optional[bytes]
    institutions: Optional[bytes]
    institutions_file: Optional[bytes]
    map_funder: Optional[bytes]
    foreign: Optional[bytes]
    _fields_ = [(name, ctypes.c_char_p)
                for name in ("caller", "by_path", "by", "no_xpac",
                             "institutions", "institutions_file",
                             "map_funder", "foreign")]


_openalex = _declare("quindle_openalex", _Answer,
                     ctypes.POINTER(_WorksRequest), ctypes.POINTER(_Words),
                     ctypes.POINTER(_WorkWords))

_WORK_WORDS = _WorkWords(b"quindle.openalex", b'by="{path}"', b"by",
                         b"no_xpac=True", b"institutions",
                         b"institutions=[FILE]",
                         b'map={"funder": "U"} (or "I", "G", "none")',
                         b'foreign="{code}"')




class Works:
    """OpenAlex works counted: each group's values and nine counts, and
    what was read."""

    def __init__(self, answer: Answer):
        self.names = answer.texts("group_names")
        values = answer.texts("group_values")
        width = max(len(self.names), 1)
        self.values = [values[g::width] for g in range(len(self.names))]
        self.counts = answer.numbers("counts")
        #: The count columns' names, unplaced last, and the actors.
        self.count_names = answer.texts("count_names")
        self.letters = answer.texts("letters")[0]
        self.number_columns = set(answer.numbers("number_columns"))
        self.summary: Dict[str, Any] = dict(
            zip(answer.texts("summary_names"), answer.numbers("summary")))
        self.summary["complete"] = bool(self.summary.get("complete"))
        self.problems = answer.texts("problems")
        self.problems_warning = answer.texts("problems_warning")[0]
        self.summary["cut_short_files"] = answer.texts("cut_short_files")
        self.summary["most_unresolved"] = [
            {"id": key, "name": name, "type": kind or None, "works": works}
            for key, name, kind, works in zip(
                answer.texts("unresolved_ids"),
                answer.texts("unresolved_names"),
                answer.texts("unresolved_types"),
                answer.numbers("unresolved_works"))]
        self.text = answer.message


def count_works(files: collections.abc.Sequence[str],
                by: collections.abc.Sequence[str],
                mappings: collections.abc.Sequence[str],
                institutions: collections.abc.Sequence[str],
                keep_duplicates: bool, leave_out_xpac: bool,
                jobs: int, progress: bool, actors: str = "UIG",
                foreign: Optional[str] = None) -> Works:
    """The works counted; with `progress`, the line of progress on
    sys.stderr meanwhile. The count runs on a thread of its own, whose watch
    writes the line and answers whether Ctrl-C was pressed; the interrupt
    is raised once every thread of the count has stopped."""

    def call(stop: ctypes.c_int32) -> Any:
        def watch(text: Optional[bytes], _data: Optional[int]) -> int:
            try:
                if text and sys.stderr is not None:
                    sys.stderr.write(text.decode())
                    sys.stderr.flush()
            except Exception:  # a closed or odd stderr: the count goes on
                pass
            return 0 if stop.value else 1

        request = _WorksRequest(
            _names(files), len(files), _names(by), len(by), _names(mappings),
            len(mappings), _names(institutions), len(institutions),
            int(keep_duplicates), int(leave_out_xpac), jobs, int(progress),
            _WorksWatch(watch), None, _utf8(actors),
            None if foreign is None else _utf8(foreign))
        return _openalex(ctypes.byref(request), ctypes.byref(_WORDS),
                         ctypes.byref(_WORK_WORDS))

    answer = _stoppable(call, _WAITED_ROWS)  # always on a thread of its own
    if answer.status == REFUSED:
        # A file that is not there is Python's FileNotFoundError, as open()
        # raises it, with the sentence of the count.
        for path in [*files, *institutions]:
            if not os.path.exists(path):
                raise FileNotFoundError(errno.ENOENT, answer.message, path)
    answer.raise_if_refused()
    return Works(answer)


# --- The command-line tool --------------------------------------------------

_tool = _declare("quindle_tables_tool", ctypes.c_int32, ctypes.c_int32,
                 ctypes.POINTER(ctypes.c_char_p))


def run_tool(arguments: collections.abc.Sequence[Any]) -> int:
    """Runs quindle-tables with `arguments` (the first its name, each a text
    or bytes); its exit status. Whatever Python has buffered for standard
    output and error is written first, as the tool writes to the same
    files."""
    sys.stdout.flush()
    sys.stderr.flush()
    texts = [a if isinstance(a, bytes) else a.encode() for a in arguments]
    argv = (ctypes.c_char_p * (len(texts) + 1))(*texts, None)
    return int(_tool(len(texts), argv))
