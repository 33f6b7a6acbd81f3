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

A missing value (None, NaN, pandas' NA: how pandas reads an empty field of
a file) reads as the tool reads the empty field: a missing count is 0, and
one ``MissingCountWarning`` names the rows and count columns; a missing flag
of a paper is absent. ``missing="na"`` makes a missing count one no one
knows (its row gets no figures, its ``error`` says which count is missing),
and ``missing="unplaced"`` makes a paper with a missing flag unplaced, the
words of R's package.

A table that cannot be computed is never an exception: its ``error`` says
why, naming the count by its column. Exceptions are raised only for a call
that cannot be understood: a count column missing or named twice
(ValueError), or a column whose values are no counts, such as booleans or
dates (TypeError).
"""

from __future__ import annotations

from ._actors import measures
from ._compare import COMPARE_COLUMNS, compare
from ._figures import RESULT_COLUMNS, MissingCountWarning, Result
from ._frame import Count as Count
from ._frame import Frame as Frame
from ._openalex import Columns, WorksWarning, openalex
from ._records import RECORD_COUNT_COLUMNS, UnplacedWarning, records
from ._samples import sample_works
from ._tables import run, tables
from ._tidy import glance, tidy

__all__ = ["Result", "run", "tables", "records", "measures", "openalex",
           "Columns", "RESULT_COLUMNS", "RECORD_COUNT_COLUMNS",
           "UnplacedWarning", "MissingCountWarning", "WorksWarning",
           "compare", "COMPARE_COLUMNS", "tidy", "glance", "sample_works",
           "__version__"]

try:
    from importlib.metadata import version as _version

    __version__: str = _version("quindle")
except Exception:  # not installed as a distribution
    __version__ = "unknown"

# Each is the package's own, wherever it is written: help(), reprs and
# pickles name it quindle.NAME, as a researcher calls it.
for _public in (Result, run, tables, records, measures, openalex, Columns,
                UnplacedWarning, MissingCountWarning, WorksWarning, compare,
                tidy, glance, sample_works):
    _public.__module__ = __name__
del _public

# doctest.testmod(quindle) looks for examples only in what the package's own
# namespace defines; the functions are defined in its modules.
__test__ = {"run": run, "tables": tables, "records": records,
            "measures": measures, "compare": compare, "tidy": tidy,
            "sample_works": sample_works}
