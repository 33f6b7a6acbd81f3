# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""README's examples of one file of papers, run as a reader would run them:
its Python block gives the table its quindle-tables command writes, cell
for cell, blank flags and all."""

import csv
import io
import math
import os
import re
import subprocess
import sys
import warnings
from pathlib import Path

import pandas as pd
import pytest

ROOT = Path(__file__).resolve().parents[3]
README = ROOT / "README.md"

pytestmark = pytest.mark.skipif(not README.exists(),
                                reason="run outside the repository")


def blocks(language):
    """README's fenced blocks of `language`, each as its text."""
    return re.findall(r"^```" + language + r"\n(.*?)^```", README.read_text(
        encoding="utf-8"), flags=re.M | re.S)


def tool_command():
    """README's quindle-tables command that counts tests/data/papers.csv."""
    found = re.search(r"^\$ quindle-tables (--records[^|\n]*) papers\.csv$",
                      README.read_text(encoding="utf-8"), flags=re.M)
    assert found, "README shows no quindle-tables --records command"
    return found.group(1).split() + ["tests/data/papers.csv"]


def tool_rows():
    tool = os.environ.get("QUINDLE_TABLES")
    program = [tool] if tool else [sys.executable, "-m", "quindle"]
    done = subprocess.run(program + ["-q"] + tool_command(), cwd=ROOT,
                          capture_output=True, text=True, check=False)
    assert done.returncode == 0, done.stderr
    return list(csv.DictReader(io.StringIO(done.stdout)))


def as_text(value):
    if value is None or value is pd.NA:
        return ""
    if isinstance(value, float):
        return "" if math.isnan(value) else "%.15g" % value
    return str(value)


def test_the_python_example_gives_the_tools_table(monkeypatch):
    block = next(b for b in blocks("python") if "papers.csv" in b)
    printed = []
    monkeypatch.chdir(ROOT)
    with warnings.catch_warnings():
        # Any warning of the example's own would be a fault of its own.
        warnings.simplefilter("error")
        exec(compile(block, "README.md", "exec"),
             {"print": lambda *values: printed.extend(values)})
    records = next(value for value in printed
                   if isinstance(value, pd.DataFrame) and
                   "unplaced" in value.columns)
    rows = tool_rows()
    assert list(records.columns) == list(rows[0])
    assert [{name: as_text(records[name].iloc[r]) for name in records}
            for r in range(len(records))] == rows
    # The paper of 2020 with two blank flags and G "x" is a G paper.
    assert rows[1]["G"] == "1" and rows[1]["unplaced"] == "0"
