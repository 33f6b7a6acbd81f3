# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""The package against the command-line tool, quindle-tables, over more than
10,000 generated tables: every figure equal as a double to the number the
tool's text reads as, every iteration count equal, and a sentence exactly
where the tool has one. The tool names a refused count "UI on line 12"; the
package, whose rows have no lines, names it by its column alone ("UI").

QUINDLE_TABLES names the tool (scripts/test sets it); without it the
cross-check is skipped.
"""

import csv
import math
import os
import random
import re
import subprocess
from decimal import Decimal

import numpy as np
import pandas as pd
import pytest

import quindle

ORDER = ["UI", "UG", "IG", "UIG", "U", "I", "G", "other"]

TOOL = os.environ.get("QUINDLE_TABLES")
pytestmark = pytest.mark.skipif(
    not TOOL, reason="QUINDLE_TABLES does not name quindle-tables")

UNREADABLE = [
    "12a", "abc", "1,5", "--1", "+-1", "+", "-", ".", "1e", "e5", "inf",
    "nan", "-inf", "NaN", "0x10", "1 2", "\t7", "7\t", "1.2.3", "٣", "１２",
    "½", "\u00a012", "12\u00a0", "x" * 60, "é" * 30, "€" * 25, '"', "\\",
    "\x01", "1e40", "-1e40", "1e-50", "3.5e38", "1" + "0" * 40, "1\n2",
    "3\r", "12%", "1 000",
]
BLANK = ["", " ", "  ", "    "]


def text_tables():
    """Tables of texts, of the kinds that make the calculation take every
    path: integers, blanks, fractions, exponents, white space, counts at a
    float's precision, unreadable texts, extreme counts, negative counts
    (which cycle) and tables that fit slowly."""
    rng = random.Random(20261215)
    integer = rng.randrange
    kinds = [
        (2000, lambda: str(integer(200))),
        (1500, lambda: rng.choice(BLANK) if rng.random() < 0.5
         else str(integer(20))),
        (2000, lambda: f"{rng.random() * 100:.{integer(6)}f}"),
        (1500, lambda: f"{rng.random() * 10:.2f}e{integer(7) - 3}"),
        (1000, lambda: " " * integer(3) + str(integer(99)) +
         " " * integer(3)),
        (1000, lambda: str(rng.choice([16777216, 16777215, 16777217,
                                       16777218, 8388608, 1, 0, 2, 3]) +
                           (integer(3) if rng.random() < 0.3 else 0))),
        (1500, lambda: rng.choice(UNREADABLE) if rng.random() < 0.3
         else str(integer(9))),
        (300, lambda: rng.choice(["1e30", "3e38", "1e-30", "1e20", "1",
                                  "3.4e38"])),
        (100, lambda: str(integer(60) - 30)),
        (40, lambda: rng.choice(["+", "-", ""]) + str(integer(50))),
        (40, lambda: rng.choice(["3e38", "-3e38", "1e30", "-1e30", "1",
                                 "-1", ""])),
    ]
    tables = [[make() for _ in ORDER] for count, make in kinds
              for _ in range(count)]
    # Slow fittings (an empty cell or margin), cycling ones, overflowing
    # margin sums; in the order UI, UG, IG, UIG, U, I, G, other.
    tables += [
        ["", "", "", "", "1", "1", "1", ""],
        ["1", "1", "1", "", "", "", "", ""],
        ["", "", "", "1", "1", "1", "1", ""],
        ["", "", "", "", "2", "3", "5", "0"],
        ["", "", "1", "", "-1", "-1", "", ""],
        ["2", "11", "4", "-1", "12", "1", "13", ""],
        ["2", "-2", "", "", "2", "-2", "", "1e-38"],
        ["10", "20", "30", "40", "50", "60", "70", "80"],
        ["", "", "", "", "", "", " ", ""],
    ]
    return tables


def tool_text(number):
    """A double as a text the tool reads as the float nearest to the double:
    its exact decimal value. A number no count can hold keeps its shortest
    text, which the tool refuses as the package does, quoting the same
    text."""
    if math.isnan(number):
        return ""
    with np.errstate(over="ignore"):
        nearest = np.float32(number)  # infinite beyond a float's range
    if math.isinf(nearest) or (nearest == 0 and number != 0):
        return repr(number)
    return format(Decimal(number), "f")


def number_tables():
    """Tables of doubles: whole and fractional numbers, numbers at and around
    a float's halfway points, tiny and huge ones, negatives and NaN."""
    rng = np.random.default_rng(20261216)
    floats = rng.integers(1, 2**24, size=3000).astype(np.float32)
    halfway = (floats.astype(np.float64) *
               (1 + np.float64(2.0**-24)))  # between two floats, or nearly
    choices = [
        lambda n: rng.integers(0, 1000, n).astype(np.float64),
        lambda n: rng.random(n) * 100,
        lambda n: rng.choice(halfway, n),
        lambda n: np.nextafter(rng.choice(halfway, n), np.inf),
        lambda n: np.nextafter(rng.choice(halfway, n), -np.inf),
        lambda n: 10.0 ** rng.uniform(-50, 40, n),
        lambda n: np.where(rng.random(n) < 0.3, np.nan,
                           rng.integers(0, 50, n).astype(np.float64)),
        lambda n: rng.integers(-30, 30, n).astype(np.float64),
        lambda n: rng.choice([np.inf, -np.inf, 3.4028235e38, 3.4028236e38,
                              1.4e-45, 7e-46, 1.0], n),
    ]
    tables = np.empty((0, 8))
    for make in choices:
        kind = np.column_stack([make(300) if rng.random() < 0.6
                                else rng.integers(0, 100, 300).astype(float)
                                for _ in ORDER])
        tables = np.vstack([tables, kind])
    return tables


def tool_rows(tables, folder):
    """The tool's output for `tables`, a list of rows of texts: dicts of its
    result columns, one a table."""
    source = folder / "tables.csv"
    target = folder / "figures.csv"
    with open(source, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(["row"] + ORDER)
        writer.writerows([r] + list(t) for r, t in enumerate(tables))
    done = subprocess.run([TOOL, str(source), "-o", str(target), "-q"],
                          capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    with open(target, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == len(tables)
    return rows


NAMED_BY_LINE = re.compile("^(" + "|".join(ORDER) + r") on line \d+: ")


# The tool begins a refusal of a table's counts together with its line; a
# frame's sits in its row and names no place. A blank count is missing in a
# frame.
def as_frame_says(sentence):
    placed = re.match(r"line \d+: (.)(.*)", sentence, re.S)
    if placed:
        sentence = placed.group(1).upper() + placed.group(2)
    return sentence.replace("Every count is empty.", "Every count is missing.")


def compare(out, rows):
    """Every figure, iteration count and sentence of `out` against the tool's
    `rows`."""
    differ = []
    for r, tool in enumerate(rows):
        expected = {}
        # The package's doubles are the sums themselves; the tool writes them
        # rounded to 15 significant digits.
        figures = ["T_mbit", "I_mbit", "R_mbit", "convergence"]
        for name in figures:
            expected[name] = tool[name] or None
        expected["iterations"] = int(tool["iterations"]) \
            if tool["iterations"] else None
        expected["error"] = as_frame_says(
            NAMED_BY_LINE.sub(r"\1: ", tool["error"])) or None
        got = out.iloc[r]
        for name, value in expected.items():
            mine = got[name]
            mine = None if mine is pd.NA else mine
            if name in figures:
                mine = None if math.isnan(mine) else "%.15g" % mine
            same = mine == value
            if not same:
                differ.append(f"table {r} {name}: package {mine!r}, "
                              f"tool {value!r}")
    assert not differ, "\n".join(differ[:10]) + f"\n({len(differ)} in all)"


def test_text_counts_give_the_tools_figures(tmp_path):
    tables = text_tables()
    rows = tool_rows(tables, tmp_path)
    data = pd.DataFrame(tables, columns=ORDER, dtype=object)
    data.insert(0, "row", range(len(tables)))
    out = quindle.tables(data)
    compare(out, rows)
    # Both cover every path: refusals, completed runs, unfinished fittings.
    errors = out["error"].dropna()
    assert len(tables) >= 10000
    assert errors.str.contains(" is not a number").any()
    assert errors.str.contains("can never fall to one millionth").any()
    assert (out["iterations"] > 100000).any()


def test_numeric_counts_give_the_tools_figures_for_their_exact_values(
        tmp_path):
    tables = number_tables()
    texts = [[tool_text(n) for n in row] for row in tables]
    rows = tool_rows(texts, tmp_path)
    # NaN goes to the tool as an empty field, which it reads as 0.
    out = quindle.tables(pd.DataFrame(tables, columns=ORDER), missing="zero")
    compare(out, rows)
    assert out["error"].isna().sum() > len(tables) // 2

