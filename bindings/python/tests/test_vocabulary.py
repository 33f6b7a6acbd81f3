# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""One vocabulary in both packages: each argument and each blank cell means
here what it means in R's package (tests/testthat/test-vocabulary.R holds
the same table), and a file gives the tool's table."""

import datetime
import math
import os
import subprocess
import sys
import warnings
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import quindle

DATA = Path(__file__).resolve().parents[3] / "tests" / "data"
WORKS = str(DATA / "openalex" / "works.jsonl")
TOOL = os.environ.get("QUINDLE_TABLES")
COUNTS = dict(UI=10, UG=4, IG=3, UIG=2, U=50, I=20, G=8, other=0)


def table(**changed):
    return pd.DataFrame({name: [value] for name, value in
                         dict(COUNTS, **changed).items()})


def quiet(call, *arguments, **keywords):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return call(*arguments, **keywords)


def said(call, *arguments, **keywords):
    """What `call` returned and the warnings it gave, as texts."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        out = call(*arguments, **keywords)
    return out, [str(w.message) for w in caught]


def blank_count_is_zero_with_one_warning():
    out, warned = said(quindle.tables, table(UI=None, G=np.nan))
    assert out["T_mbit"][0] == quindle.run(**dict(COUNTS, UI=0, G=0)).T_mbit
    assert warned == ['1 row has a missing count, read as 0: row 0 (UI and '
                      'G); missing="na" leaves such a row without figures.']


def missing_na_leaves_the_row_without_figures():
    for call in (quindle.tables, quindle.measures):
        out = quiet(call, table(UI=None), missing="na")
        assert list(out["error"].dropna()) == ["UI is missing."]
    assert quindle.run(**dict(COUNTS, UI=None), missing="na").error == \
        "UI is missing."


def blank_flag_is_absent():
    papers = pd.DataFrame({"U": [1, 1], "I": [np.nan, 1], "G": [0, np.nan]})
    out, warned = said(quindle.records, papers)
    assert (out["U"][0], out["UI"][0], out["unplaced"][0], warned) == \
        (1, 1, 0, [])
    out = quiet(quindle.records, papers, missing="unplaced")
    assert out["unplaced"][0] == 2


def threads_zero_is_every_core():
    assert quindle.tables(table(), threads=0)["T_mbit"][0] == \
        quindle.tables(table(), threads=1)["T_mbit"][0]
    with pytest.raises(ValueError, match="0 or more"):
        quindle.tables(table(), threads=-1)


def counts_not_given_are_zero():
    assert quindle.run(UI=10, UG=20) == quindle.run(
        UI=10, UG=20, IG=0, UIG=0, U=0, I=0, G=0, other=0)


def seed_is_a_float_for_any_actors():
    three = quindle.tables(table(), bootstrap=100, seed=5)
    four = quindle.tables(pd.read_csv(DATA / "actors.csv").head(1),
                          actors="UIGP", bootstrap=100, seed=5)
    assert three["seed"].dtype == four["seed"].dtype == np.float64


def a_date_in_a_count_is_refused():
    with pytest.raises(TypeError, match="row 0"):
        quindle.tables(table(UI=datetime.date(2020, 1, 1)))
    with pytest.raises(TypeError, match="UI="):
        quindle.run(UI=datetime.date(2020, 1, 1))


def a_file_not_there_is_file_not_found():
    with pytest.raises(FileNotFoundError, match="nope.json"):
        quindle.openalex("nope.json")


def openalex_takes_actors_and_foreign():
    out = quiet(quindle.openalex, WORKS, foreign="nl")
    assert "UIGF" in out.columns and "T_UIGF_mbit" in out.columns
    out = quiet(quindle.openalex, WORKS, actors="UIGP",
                map={"nonprofit": "P"})
    assert "UIGP" in out.columns
    with pytest.raises(ValueError, match='foreign="NLD"'):
        quindle.openalex(WORKS, foreign="NLD")


def a_path_no_work_has_is_refused():
    with pytest.raises(ValueError, match='by="no_such_field": none of the 9'):
        quindle.openalex(WORKS, by="no_such_field")


def unplaced_works_are_said_in_one_warning():
    _, warned = said(quindle.openalex,
                     [str(DATA / "openalex" / "works-broken.jsonl")])
    problems = [w for w in warned if "could not be counted" in w]
    assert len(problems) == 1
    assert problems[0].startswith("4 texts could not be counted in full")
    assert len(problems[0].splitlines()) == 1 + 4


def measures_gives_no_label_twice():
    long = quindle.measures(pd.concat([table(), table()],
                                      ignore_index=True))
    assert long.index.is_unique
    assert len(long.loc[1]) == len(long) // 2


def the_module_names_itself():
    done = subprocess.run([sys.executable, "-m", "quindle", "--help"],
                          capture_output=True, check=True)
    assert b"Usage: python -m quindle " in done.stdout


@pytest.mark.parametrize("check", [
    blank_count_is_zero_with_one_warning,
    missing_na_leaves_the_row_without_figures,
    blank_flag_is_absent,
    threads_zero_is_every_core,
    counts_not_given_are_zero,
    seed_is_a_float_for_any_actors,
    a_date_in_a_count_is_refused,
    a_file_not_there_is_file_not_found,
    openalex_takes_actors_and_foreign,
    a_path_no_work_has_is_refused,
    unplaced_works_are_said_in_one_warning,
    measures_gives_no_label_twice,
    the_module_names_itself,
], ids=lambda check: check.__name__)
def test_vocabulary(check):
    check()


@pytest.mark.skipif(not TOOL, reason="QUINDLE_TABLES does not name "
                    "quindle-tables")
@pytest.mark.parametrize("arguments, options", [
    ({"foreign": "NL"}, ["--foreign", "NL"]),
    ({"actors": "UIGP", "map": {"nonprofit": "P"}},
     ["--actors", "UIGP", "--map", "nonprofit=P"]),
])
def test_openalex_of_other_actors_is_the_tools(arguments, options,
                                               tmp_path):
    out = quiet(quindle.openalex, WORKS, **arguments)
    target = tmp_path / "out.csv"
    subprocess.run([TOOL, "--openalex", "-q", WORKS, *options, "-o",
                    str(target)], check=False)
    theirs = pd.read_csv(target, dtype=str, keep_default_na=False)
    assert list(out.columns) == list(theirs.columns)
    for name in theirs.columns:
        mine = ["" if v is None or v is pd.NA or (
            isinstance(v, float) and math.isnan(v)) else
            "%.15g" % v if isinstance(v, float) else str(v)
            for v in out[name]]
        assert mine == list(theirs[name]), name
