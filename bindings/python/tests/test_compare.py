# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""quindle.compare, quindle.tidy and quindle.glance, and what the wheel
carries beside the code: the figures of a comparison against a hand
computation (the same bits R's quindle_compare() gives), tidy's and
glance's columns, the sample works and the changelog."""

import math
import os
import tarfile
import warnings
import zipfile
from pathlib import Path

import pandas as pd
import pytest

import quindle

# T and T_se of two tables, and what the comparison gives, worked by hand:
# se = sqrt(12.34^2 + 9.87^2) = 15.8016613..., z = -20.83 / se, p =
# erfc(|z| / sqrt 2), the interval -20.83 -+ 1.959964 se. The z and p are
# the bits the C++ gives; R's test of quindle_compare() holds the same.
X = {"T_mbit": -170.93, "T_se": 12.34}
Y = {"T_mbit": -150.10, "T_se": 9.87}
Z = -1.318215825403292
P = 0.18743140933706334

YEARS = pd.DataFrame({
    "year": [2020, 2021, 2022],
    "UI": [51, 62, 70], "UG": [120, 131, 140], "IG": [8, 11, 9],
    "UIG": [14, 19, 25], "U": [880, 910, 960], "I": [40, 38, 45],
    "G": [75, 80, 77], "other": [3, 2, 0]})


def test_compare_gives_the_hand_computed_figures():
    out = quindle.compare(X, Y)
    assert list(out.columns) == list(quindle.COMPARE_COLUMNS)
    row = out.iloc[0]
    assert (row.T_x, row.T_y, row.difference, row.se) == (
        -170.93, -150.10, -20.83, 15.8)
    assert math.isclose(row.z, -20.83 / math.sqrt(12.34**2 + 9.87**2),
                        rel_tol=1e-15)
    assert math.isclose(row.p, math.erfc(abs(row.z) / math.sqrt(2)),
                        rel_tol=1e-13)
    assert (row.z, row.p) == (Z, P)
    assert (row.lo, row.hi) == (-51.8, 10.14)
    assert row.error is None
    # Turned round, the difference and interval turn; z's size and p stay.
    back = quindle.compare(Y, X).iloc[0]
    assert (back.difference, back.z, back.p) == (20.83, -Z, P)
    assert (back.lo, back.hi) == (-10.14, 51.8)
    # A narrower level, a narrower interval about the same difference.
    assert quindle.compare(X, Y, level=0.5).iloc[0].hi < row.hi


def test_compare_takes_rows_of_a_result_in_every_form():
    out = quindle.tables(YEARS, uncertainty=True)
    first, last = out.iloc[[0]], out.iloc[[2]]
    expected = quindle.compare(first, last)
    # A row as a one-row frame, a Series or a mapping: the same figures.
    for x, y in [(out.iloc[0], out.iloc[2]),
                 (out.iloc[0].to_dict(), out.iloc[[2]]),
                 ({"T_mbit": [out.T_mbit[0]], "T_se": [out.T_se[0]]},
                  out.iloc[2])]:
        got = quindle.compare(x, y)
        pd.testing.assert_frame_equal(got.reset_index(drop=True),
                                      expected.reset_index(drop=True))
    assert expected.difference.iloc[0] == round(
        out.T_mbit[0] - out.T_mbit[2], 2)
    # One year against every year, indexed as the years are.
    against = quindle.compare(out.iloc[0], out.set_index("year"))
    assert list(against.index) == [2020, 2021, 2022]
    assert against.difference.tolist()[0] == 0
    assert against.difference.tolist()[1:] == [
        round(out.T_mbit[0] - out.T_mbit[1], 2),
        round(out.T_mbit[0] - out.T_mbit[2], 2)]
    # Row by row, two frames of as many tables.
    pairs = quindle.compare(out.iloc[:2], out.iloc[1:])
    assert len(pairs) == 2 and pairs.index.tolist() == [0, 1]


def test_compare_says_why_figures_are_missing():
    out = quindle.compare(pd.DataFrame({"T_mbit": [1.0, None, 3.0],
                                        "T_se": [1.0, 1.0, None]}), Y)
    assert out.error.tolist() == [
        None, "x has no T_mbit: its table has no figures to compare.",
        "x has no T_se: its table has no standard error, so the "
        "difference has none."]
    assert math.isnan(out.difference[1]) and out.difference[2] == 153.1
    assert math.isnan(out.se[2]) and math.isnan(out.p[2])


@pytest.mark.parametrize("x, y, error, words", [
    (YEARS, X, ValueError,
     "x has no column T_mbit: give the rows of tables computed with "
     "uncertainty=True"),
    (X, {"T_mbit": 1.0}, ValueError,
     "y has no column T_se: compute its tables with uncertainty=True"),
    (pd.DataFrame({"T_mbit": [1.0, 2.0], "T_se": [1.0, 1.0]}),
     pd.DataFrame({"T_mbit": [1.0, 2.0, 3.0], "T_se": [1.0, 1.0, 1.0]}),
     ValueError, "x has 2 rows and y has 3: compare the same number of "
     "tables, or one table with many"),
    (pd.DataFrame({"T_mbit": [], "T_se": []}), X, ValueError,
     "x has 0 rows and y has 1"),
    ({"T_mbit": "abc", "T_se": 1.0}, Y, TypeError, "x's T_mbit holds 'abc'"),
    ([1, 2], Y, TypeError, "x must be rows of a result"),
])
def test_compare_refuses_in_the_packages_words(x, y, error, words):
    with pytest.raises(error, match=words.replace("(", r"\(")):
        quindle.compare(x, y)


def test_compare_refuses_a_level_out_of_range():
    with pytest.raises(ValueError,
                       match="level is a share between 0 and 1, such as "
                       "0.95, not 1.5"):
        quindle.compare(X, Y, level=1.5)


def test_tidy_gives_one_row_a_table_and_figure():
    out = quindle.tables(YEARS, uncertainty=True, bootstrap=200, seed=7)
    long = quindle.tidy(out)
    assert list(long.columns) == ["year", "term", "estimate", "std.error",
                                  "statistic", "p.value", "conf.low",
                                  "conf.high"]
    assert long.year.tolist() == [2020] * 3 + [2021] * 3 + [2022] * 3
    assert long.term.tolist() == ["T", "I", "R"] * 3
    for row, table in enumerate(out.itertuples()):
        t, i, r = (long.iloc[3 * row + k] for k in range(3))
        assert (t.estimate, t["std.error"], t["conf.low"], t["conf.high"]) \
            == (table.T_mbit, table.T_se, table.T_lo, table.T_hi)
        assert (i.estimate, i["std.error"], i.statistic, i["p.value"]) == (
            table.I_mbit, table.I_se, table.G2, table.p)
        assert (r.estimate, r["conf.low"]) == (table.R_mbit, table.R_lo)
        assert math.isnan(t.statistic) and math.isnan(r["std.error"])
    # Without uncertainty: the figures, and NaN where nothing was asked.
    plain = quindle.tidy(quindle.tables(YEARS))
    assert plain.estimate.tolist()[:3] == quindle.tables(YEARS).iloc[0][
        ["T_mbit", "I_mbit", "R_mbit"]].tolist()
    assert plain["std.error"].isna().all()


def test_tidy_and_glance_keep_tables_that_could_not_be_computed():
    frame = YEARS.copy()
    frame["UI"] = frame["UI"].astype(object)
    frame.loc[1, "UI"] = "abc"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        out = quindle.tables(frame, uncertainty=True)
    long = quindle.tidy(out)
    assert len(long) == 9 and long.estimate[3:6].isna().all()
    one = quindle.glance(out)
    assert list(one.columns) == ["year", "statistic", "p.value", "df",
                                 "convergence", "iterations", "error"]
    assert one.error[1] == out.error[1] and one.error[0] is None
    assert one.statistic.tolist()[::2] == out.G2.tolist()[::2]
    assert one.df.tolist() == [1, 1, 1]
    assert str(one.iterations.dtype) == "Int64"


def test_tidy_of_a_comparison_and_of_records():
    long = quindle.tidy(quindle.compare(X, Y))
    assert long.iloc[0].tolist() == ["difference", -20.83, 15.8, Z, P, -51.8,
                                     10.14]
    papers = pd.DataFrame({"country": ["A", "A", "B"], "U": [1, 1, 0],
                           "I": [1, 0, 1], "G": [0, 1, 1]})
    counted = quindle.records(papers, by="country", uncertainty=True)
    # The counts and unplaced are no labels; the group is.
    assert quindle.tidy(counted).columns[0] == "country"
    assert "unplaced" not in quindle.glance(counted).columns
    with pytest.raises(ValueError, match="measures"):
        quindle.tidy(pd.DataFrame({"T_UIG_mbit": [1.0]}))


def test_the_sample_works_are_installed_and_counted():
    path = quindle.sample_works()
    assert path.is_absolute() and path.name == "works.jsonl"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        counted = quindle.openalex(str(path))
    assert len(counted) > 0
    assert quindle.sample_works("works.jsonl.gz").stat().st_size > 0
    with pytest.raises(FileNotFoundError, match="works-array.json"):
        quindle.sample_works("nope.json")


@pytest.mark.skipif(not os.environ.get("QUINDLE_WHEEL"),
                    reason="QUINDLE_WHEEL does not name the wheel")
def test_the_wheel_and_source_carry_samples_and_changelog():
    wheel = Path(os.environ["QUINDLE_WHEEL"])
    names = zipfile.ZipFile(wheel).namelist()
    samples = {Path(n).name for n in names
               if n.startswith("quindle/sample_works/")}
    shipped = {p.name for p in (Path(__file__).resolve().parents[3] / "tests"
                                / "data" / "openalex").iterdir()
               if p.suffix in (".json", ".jsonl", ".gz")}
    assert samples == shipped
    source = wheel.with_name(f"quindle-{quindle.__version__}.tar.gz")
    with tarfile.open(source) as sdist:
        held = [Path(n).name for n in sdist.getnames()]
    assert "NEWS.md" in held and "works.jsonl" in held
