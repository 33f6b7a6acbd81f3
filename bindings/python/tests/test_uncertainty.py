# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""How sure the figures are: the columns of uncertainty, bootstrap, level and
seed against quindle-tables' --uncertainty, --bootstrap, --level and --seed,
tables numbered as the tool numbers them on any number of threads, and the
arguments refused in the package's words."""

import csv
import math
import os
import random
import subprocess

import numpy as np
import pandas as pd
import pytest

import quindle

ORDER = ["UI", "UG", "IG", "UIG", "U", "I", "G", "other"]
COLUMNS = ["T_se", "I_se", "G2", "p", "T_mm", "T_lo", "T_hi", "I_lo", "I_hi",
           "R_lo", "R_hi", "T_pct_lo", "T_pct_hi", "I_pct_lo", "I_pct_hi",
           "R_pct_lo", "R_pct_hi", "seed"]
TOOL = os.environ.get("QUINDLE_TABLES")
needs_tool = pytest.mark.skipif(
    not TOOL, reason="QUINDLE_TABLES does not name quindle-tables")


def generated_tables(n, seed):
    """Tables of every size, some with empty cells, one in ten refused (its
    row still counts in the numbering of the rows after it)."""
    rng = random.Random(seed)
    tables = []
    for _ in range(n):
        if rng.random() < 0.1:
            tables.append(["abc"] + [str(rng.randrange(9)) for _ in ORDER[1:]])
            continue
        scale = rng.choice([5, 40, 400])
        tables.append([str(0 if rng.random() < 0.05 else rng.randrange(scale))
                       for _ in ORDER])
    return tables


def run_tool(header, rows, options, folder):
    source, target = folder / "in.csv", folder / "out.csv"
    with open(source, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(header)
        writer.writerows(rows)
    done = subprocess.run([TOOL, *options, str(source), "-o", str(target),
                           "-q"], capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    with open(target, newline="", encoding="utf-8") as f:
        return list(csv.DictReader(f))


def same_columns(out, tool, columns):
    """Every column of `out` as the tool writes it (15 significant digits,
    empty where absent); returns how many values were shown."""
    assert len(out) == len(tool)
    shown = 0
    for r, theirs in enumerate(tool):
        for name in columns:
            mine = float(out[name].iloc[r])
            assert out[name].dtype == np.float64
            text = "" if math.isnan(mine) else "%.15g" % mine
            assert text == theirs[name], (r, name)
            shown += text != ""
    return shown


@needs_tool
def test_tables_give_the_tools_intervals_for_the_same_seed(tmp_path):
    tables = generated_tables(300, 20261230)
    tool = run_tool(ORDER, tables, ["--uncertainty", "--bootstrap", "200",
                                    "--level", "0.9", "--seed", "987654321"],
                    tmp_path)
    frame = pd.DataFrame(tables, columns=ORDER)
    for threads in (1, 2):
        out = quindle.tables(frame, uncertainty=True, bootstrap=200,
                             level=0.9, seed=987654321, threads=threads)
        assert list(out.columns[-len(COLUMNS) - 1:]) == COLUMNS + ["error"]
        assert same_columns(out, tool, COLUMNS) > 200 * len(COLUMNS)
        assert (out["error"].notna() == [t["error"] != ""
                                         for t in tool]).all()
    other_seed = quindle.tables(frame, bootstrap=200, level=0.9, seed=1)
    assert not np.array_equal(other_seed["T_lo"].fillna(0),
                              out["T_lo"].fillna(0))


@needs_tool
def test_records_give_the_tools_intervals_group_by_group(tmp_path):
    rng = random.Random(20261231)
    papers = [[rng.choice(["2019", "2020", "2021", "2022"])] +
              [str(int(rng.random() < share)) for share in (0.7, 0.3, 0.2)]
              for _ in range(3000)]
    tool = run_tool(["year", "U", "I", "G"], papers,
                    ["--records", "--by", "year", "--uncertainty",
                     "--bootstrap", "300", "--seed", "42"], tmp_path)
    frame = pd.DataFrame(papers, columns=["year", "U", "I", "G"])
    out = quindle.records(frame, by="year", uncertainty=True,
                          bootstrap=300, seed=42)
    assert list(out["year"]) == [t["year"] for t in tool]
    assert same_columns(out, tool, COLUMNS) == 4 * len(COLUMNS)


def test_the_columns_asked_for_and_none_else():
    counts = {"UI": [20], "UG": [7], "IG": [10], "UIG": [14], "U": [29],
              "I": [28], "G": [114], "other": [48]}
    plain = quindle.tables(counts)
    assert not set(COLUMNS) & set(plain.columns)
    tested = quindle.tables(counts, uncertainty=True)
    assert list(tested.columns[-6:]) == COLUMNS[:5] + ["error"]
    assert round(tested["G2"][0], 3) == 20.305
    booted = quindle.records(
        {"U": [1, 1, 0, 0, 1], "I": [1, 0, 1, 0, 1], "G": [0, 1, 1, 1, 1]},
        bootstrap=100)
    assert list(booted.columns[-14:]) == COLUMNS[5:] + ["error"]
    assert booted["seed"][0] == 1.0


@pytest.mark.parametrize("arguments, words", [
    ({"bootstrap": 5}, "bootstrap is the number of resamples of each table"),
    ({"bootstrap": 2000.5}, "bootstrap is the number of resamples"),
    ({"bootstrap": 100, "level": 1.5}, "level is a share between 0 and 1"),
    ({"bootstrap": 100, "level": 0}, "level is a share between 0 and 1"),
    ({"bootstrap": 100, "seed": -1}, "seed is a whole number from 0 to"),
    ({"bootstrap": 100, "seed": 2**53}, "seed is a whole number from 0 to"),
    ({"bootstrap": 100, "seed": 0.5}, "seed is a whole number from 0 to"),
    ({"seed": 7}, "seed is the seed of the bootstrap: give bootstrap too"),
])
def test_arguments_out_of_range_are_refused_in_the_packages_words(
        arguments, words):
    counts = {name: [1] for name in ORDER}
    with pytest.raises(ValueError, match=words):
        quindle.tables(counts, **arguments)
    with pytest.raises(ValueError, match=words):
        quindle.records({"U": [1], "I": [0], "G": [1]}, **arguments)
    with pytest.raises(TypeError, match="bootstrap must be a number"):
        quindle.tables(counts, bootstrap="2000")
