# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""The package's own behaviour: how counts of every Python and pandas type are
read, what a refused or unfinished table leaves, and which calls are refused.
The figures themselves are checked against quindle-tables in
test_cross_check.py."""

import dataclasses
import doctest
import math
from decimal import Decimal
from fractions import Fraction
from pathlib import Path
import warnings

import numpy as np
import pandas as pd
import pytest

import quindle

ORDER = ["UI", "UG", "IG", "UIG", "U", "I", "G", "other"]
FIGURES = ["T_mbit", "I_mbit", "R_mbit", "convergence"]
TABLE = [10, 4, 3, 2, 50, 20, 8, 0]
# U -1, I -1, IG 1: the fitting cycles and can never settle.
NEVER_SETTLING = ["", "", "1", "", "-1", "-1", "", ""]


def frame(*rows, **extra):
    data = {name: [row[k] for row in rows] for k, name in enumerate(ORDER)}
    data.update(extra)
    return pd.DataFrame(data)


def key(result):
    """A Result as a tuple that compares NaN equal to NaN."""
    return tuple("NaN" if isinstance(v, float) and math.isnan(v) else v
                 for v in dataclasses.astuple(result))


def results(out):
    """A frame's result columns as keys of Results, one a row."""
    return [key(quindle.Result(*(None if v is pd.NA else v for v in row)))
            for row in out[list(quindle.RESULT_COLUMNS)].itertuples(
                index=False)]


def run(table):
    return key(quindle.run(**dict(zip(ORDER, table))))


def test_a_table_is_computed_in_full():
    r = quindle.run(**dict(zip(ORDER, TABLE)))
    assert r.error is None
    assert isinstance(r.iterations, int) and r.iterations > 0
    assert all(math.isfinite(getattr(r, name)) for name in FIGURES)
    # R is the sum of the two rounded figures.
    assert r.R_mbit == r.T_mbit + r.I_mbit


@pytest.mark.parametrize("column, value, sentence", [
    ("UI", "x", 'UI: "x" is not a number.'),
    ("I", "1,5", 'I: "1,5" is not a number.'),
    ("G", "12%", 'G: "12%" is not a number.'),
    ("UIG", float("inf"), 'UIG: "inf" is not a number.'),
    ("other", -np.inf, 'other: "-inf" is not a number.'),
    ("U", 1e39, 'U: "1e+39" is beyond the range'),
    ("UG", 10**40, 'UG: "1' + "0" * 39),
    ("IG", "1e-50", 'IG: "1e-50" is beyond the range'),
])
def test_a_refused_count_is_named_and_no_figure_is_shown(column, value,
                                                         sentence):
    table = dict(zip(ORDER, TABLE))
    table[column] = value
    r = quindle.run(**table)
    assert r.error.startswith(sentence)
    assert all(math.isnan(getattr(r, name)) for name in FIGURES)
    assert r.iterations is None
    # In a frame the sentence names the column as the frame writes it.
    lower = {name.lower(): [v] for name, v in table.items()}
    out = quindle.tables(lower)
    assert out["error"][0] == column.lower() + r.error[len(column):]


def test_counts_that_add_up_to_zero_are_refused_together():
    r = quindle.run(UI="", UG=None, IG=float("nan"), UIG=pd.NA, U=0, I="0",
                    G=" ", other=-0.0, missing="zero")
    assert r.error.startswith("The counts add up to 0")
    assert r.iterations is None


def test_the_never_settling_table_shows_T_and_convergence_but_no_I_or_R():
    r = quindle.run(**dict(zip(ORDER, NEVER_SETTLING)))
    assert "can never fall to one millionth" in r.error
    assert math.isfinite(r.T_mbit) and math.isfinite(r.convergence)
    assert r.convergence > 1e-6
    assert math.isnan(r.I_mbit) and math.isnan(r.R_mbit)
    assert r.iterations > 0
    out = quindle.tables(frame(TABLE, NEVER_SETTLING, TABLE))
    assert results(out)[1] == key(r)
    # The rows beside it are untouched by its failure.
    assert results(out)[0] == results(out)[2] == run(TABLE)


@pytest.mark.parametrize("blank", ["", "  ", "\t"])
def test_blank_texts_are_blank_fields(blank):
    table = list(TABLE)
    table[7] = blank  # other
    assert run(table) == run(TABLE)
    assert results(quindle.tables(frame(table)))[0] == run(TABLE)


MISSING = [None, float("nan"), np.nan, pd.NA, np.float32("nan"), pd.NaT]


@pytest.mark.parametrize("missing", MISSING)
def test_a_missing_count_leaves_its_row_without_figures(missing):
    table = list(TABLE)
    table[7] = missing  # other
    r = quindle.run(**dict(zip(ORDER, table)))
    assert r.error == "other is missing."
    assert all(math.isnan(getattr(r, name)) for name in FIGURES)
    assert r.iterations is None
    # Beside numbers, in a float column, and with other rows missing too.
    twice = list(table)
    twice[0] = missing
    with pytest.warns(quindle.MissingCountWarning,
                      match=r'^2 rows have a missing count and no figures '
                            r'\(its error names the count\); '
                            r'missing="zero" reads a missing count as 0\.$'):
        out = quindle.tables(frame(table, TABLE, twice))
    assert out["error"].tolist() == ["other is missing.", None,
                                     "UI and other are missing."]
    assert results(out)[1] == run(TABLE)
    assert out[["T_mbit", "iterations"]].iloc[[0, 2]].isna().all().all()
    # missing="zero" reads it as the blank field it was before.
    assert key(quindle.run(**dict(zip(ORDER, table)), missing="zero")) == \
        run(TABLE)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        zero = quindle.tables(frame(table, TABLE), missing="zero")
    assert results(zero) == [run(TABLE)] * 2


def test_nullable_columns_are_missing_where_they_are_na():
    data = frame(TABLE, TABLE)
    data["UG"] = pd.array([5, None], dtype="Int64")
    data["G"] = pd.array([None, "7"], dtype="string")
    with pytest.warns(quindle.MissingCountWarning, match="^2 rows"):
        out = quindle.tables(data)
    assert out["error"].tolist() == ["G is missing.", "UG is missing."]
    with pytest.raises(ValueError, match='missing must be None or "zero"'):
        quindle.tables(data, missing="no")


def test_booleans_are_refused_the_same_way_everywhere():
    data = frame(TABLE)
    for values, where in [([True], "True/False"),
                          (np.array([True]), "True/False"),
                          (pd.array([True], dtype="boolean"), "True/False"),
                          (pd.Series([True], dtype=object), "True in row 0")]:
        data["IG"] = values
        with pytest.raises(TypeError, match=f"column 'IG' holds {where}"):
            quindle.tables(data)
    with pytest.raises(TypeError, match="IG=True is not a count"):
        quindle.run(**dict(zip(ORDER, TABLE)) | {"IG": True})


def test_a_count_is_the_same_whatever_type_holds_it():
    expected = results(quindle.tables(frame(TABLE, [1, 2, 3, 4, 5, 6, 7, 8])))
    texts = [[str(v) for v in row] for row in ([TABLE, [1, 2, 3, 4, 5, 6, 7,
                                                        8]])]
    forms = {
        "int64": frame(TABLE, [1, 2, 3, 4, 5, 6, 7, 8]),
        "text": frame(*texts),
        "float64": frame(TABLE, [1, 2, 3, 4, 5, 6, 7, 8]).astype(float),
        "float32": frame(TABLE, [1, 2, 3, 4, 5, 6, 7, 8]).astype(np.float32),
        "uint8": frame(TABLE, [1, 2, 3, 4, 5, 6, 7, 8]).astype(np.uint8),
        "Int64": frame(TABLE, [1, 2, 3, 4, 5, 6, 7, 8]).astype("Int64"),
        "Float64": frame(TABLE, [1, 2, 3, 4, 5, 6, 7, 8]).astype("Float64"),
        "string": frame(*texts).astype("string"),
        "category": frame(*texts).astype("category"),
        "objects": frame([np.int16(10), 4.0, "3", Decimal("2"), b"50",
                          np.float32(20), Fraction(8), np.uint64(0)],
                         [1, 2, 3, 4, 5, 6, 7, 8]),
    }
    for name, data in forms.items():
        assert results(quindle.tables(data)) == expected, name


@pytest.mark.parametrize("number, text", [
    # Whole numbers: their digits, for every size.
    (16777217, "16777217"),
    (2**63 + 2**40 + 1, str(2**63 + 2**40 + 1)),
    # Other numbers: the float nearest to them, not to their shortest text.
    (0.1, "0.1"),
    (1 + 2**-24, "1"),  # halfway between two floats: the even one
    (1 + 2**-24 + 2**-52, "1.00000011920928955078125"),  # just above: up
    (2.5e-45, "2.802596928649634e-45"),  # the least float
    (3.4028235677973366e38, "340282346638528859811704183484516925440"),
])
def test_a_number_is_taken_as_the_float_nearest_to_it(number, text):
    for k in range(8):
        with_number = list(TABLE)
        with_text = list(TABLE)
        with_number[k] = number
        with_text[k] = text
        assert run(with_number) == run(with_text)


def test_numeric_and_text_columns_mix_in_one_frame():
    data = frame(TABLE, NEVER_SETTLING, ["x"] + TABLE[1:],
                 [None] * 7 + ["5"])
    data["UI"] = data["UI"].astype(object)
    data["U"] = pd.to_numeric(data["U"], errors="coerce")  # -1 and NaN
    out = quindle.tables(data)
    assert results(out) == [run(row) for row in (
        TABLE, NEVER_SETTLING, ["x"] + TABLE[1:], [None] * 7 + ["5"])]


def test_the_frame_keeps_its_columns_and_index_and_is_not_changed():
    data = frame(TABLE, NEVER_SETTLING, TABLE, year=[2001, 2002, 2003])
    data.index = ["a", "b", "c"]
    data["T_mbit"] = "earlier"
    before = data.copy()
    out = quindle.tables(data)
    pd.testing.assert_frame_equal(data, before)
    assert list(out.columns) == ORDER + ["year"] + list(
        quindle.RESULT_COLUMNS)
    assert list(out.index) == ["a", "b", "c"]
    assert out["year"].tolist() == [2001, 2002, 2003]
    assert out.dtypes[FIGURES].tolist() == [np.float64] * 4
    assert str(out.dtypes["iterations"]) == "Int64"
    assert out["error"].dtype == object
    assert out["error"][0] is None and out["error"]["a"] is None


def test_a_frame_with_no_rows():
    out = quindle.tables(frame())
    assert len(out) == 0
    assert list(out.columns) == ORDER + list(quindle.RESULT_COLUMNS)
    assert str(out.dtypes["iterations"]) == "Int64"


def test_a_mapping_of_numpy_arrays_and_lists():
    data = {name: np.array([TABLE[k]] * 3) for k, name in enumerate(ORDER)}
    data["label"] = ["p", "q", "r"]
    out = quindle.tables(data)
    assert isinstance(out, pd.DataFrame)
    assert results(out) == [run(TABLE)] * 3


def test_count_columns_are_found_by_name_in_any_order_and_case():
    data = frame(TABLE)
    data.columns = [" ui", "Ug", "IG ", "uig", "u", "i", "g", "OTHER"]
    data = data[["OTHER", "g", "i", "u", "uig", "IG ", "Ug", " ui"]]
    assert results(quindle.tables(data)) == [run(TABLE)]


@pytest.mark.parametrize("change, named", [
    (lambda d: d.drop(columns="UIG"), "no column is named UIG"),
    (lambda d: d.drop(columns=["G", "other"]),
     "no columns are named G and other"),
    (lambda d: d.assign(ui=1), "more than one column is named UI"),
    (lambda d: d[["UI"]].rename(columns={"UI": "year"}),
     "no column is named UI, UG, IG, UIG, U, I, G or other"),
])
def test_a_count_column_missing_or_doubled_is_an_error_naming_it(change,
                                                                 named):
    with pytest.raises(ValueError, match=named):
        quindle.tables(change(frame(TABLE)))


@pytest.mark.parametrize("values", [
    [True],
    pd.to_datetime(["2020-01-01"]),
    pd.to_timedelta(["1 day"]),
    [1 + 2j],
    pd.array([True], dtype="boolean"),
])
def test_a_column_that_holds_no_counts_is_an_error_naming_it(values):
    data = frame(TABLE)
    data["IG"] = values
    with pytest.raises(TypeError, match="column 'IG'"):
        quindle.tables(data)


def test_calls_that_cannot_be_understood():
    with pytest.raises(TypeError, match="DataFrame or a mapping"):
        quindle.tables([TABLE])
    with pytest.raises(TypeError, match="UI must be one count"):
        quindle.run(UI=[1, 2], UG=1, IG=1, UIG=1, U=1, I=1, G=1, other=1)
    with pytest.raises(TypeError):
        quindle.run(UI=1, UG=1, IG=1, UIG=1, U=1, I=1, G=1)  # other missing
    with pytest.raises(ValueError, match="at least 1"):
        quindle.tables(frame(TABLE), threads=0)


def test_every_thread_count_gives_the_same_rows_in_order():
    rng = np.random.default_rng(7)
    rows = rng.integers(0, 30, size=(300, 8)).astype(object)
    rows[rng.random((300, 8)) < 0.2] = ""  # empty cells: slow fittings
    rows[::37] = NEVER_SETTLING
    data = frame(*rows.tolist())
    one = quindle.tables(data, threads=1)
    pd.testing.assert_frame_equal(quindle.tables(data), one)
    pd.testing.assert_frame_equal(quindle.tables(data, threads=5), one)
    assert results(one)[37] == run(NEVER_SETTLING)


def test_type_hints_are_installed():
    folder = Path(quindle.__file__).parent
    assert (folder / "py.typed").is_file()
    assert (folder / "libquindle.so").is_file()
    assert quindle.__version__[0].isdigit()


def test_the_examples_in_the_docstrings_run():
    failures, tried = doctest.testmod(quindle)
    assert tried > 0 and failures == 0


def test_the_c_interface_answers_by_name():
    from quindle import _native
    shuffled = ["other", "G", "UIG", "I", "UG", "U", "IG", "UI"]
    answer = _native.Answer(_native._count_columns(
        _native._names(shuffled), len(shuffled)))
    # In cell order: other, I, U, UI, G, IG, UG, UIG.
    assert list(answer.numbers("counts")) == [0, 3, 5, 7, 1, 6, 4, 2]
    # A name the answer does not have is an error, not an empty list.
    for field in (answer.numbers, answer.texts, answer.reals):
        with pytest.raises(KeyError, match="'count'"):
            field("count")


def test_the_public_names_are_the_packages_own():
    for name in quindle.__all__:
        value = getattr(quindle, name)
        if callable(value):
            assert value.__module__ == "quindle", name
