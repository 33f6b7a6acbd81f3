# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""quindle.records: papers counted into tables, against a count written out
here on generated papers, against quindle.tables for the figures, and
against quindle-tables --records on the same papers written to a file (when
QUINDLE_TABLES names the tool)."""

import collections
import csv
import json
import math
import os
import random
import re
import subprocess
import warnings

import numpy as np
import pandas as pd
import pytest

import quindle

COUNTS = ["UI", "UG", "IG", "UIG", "U", "I", "G", "other"]
TOOL = os.environ.get("QUINDLE_TABLES")
needs_tool = pytest.mark.skipif(
    not TOOL, reason="QUINDLE_TABLES does not name quindle-tables")

# A paper's cell by which actors are present: (U, I, G).
CELL = {(1, 1, 1): "UIG", (1, 1, 0): "UI", (1, 0, 1): "UG", (0, 1, 1): "IG",
        (1, 0, 0): "U", (0, 1, 0): "I", (0, 0, 1): "G", (0, 0, 0): "other"}

# Every way a flag may be given, with the text a file would hold for it.
PRESENT = [(True, "1"), (np.True_, "1"), (1, "1"), (1.0, "1"),
           (np.int8(1), "1"), ("1", "1"), ("yes", "yes"), ("YES", "YES"),
           ("true", "true"), ("True", "True"), ("x", "x"), (" X ", " X ")]
ABSENT = [(False, "0"), (np.False_, "0"), (0, "0"), (0.0, "0"), ("0", "0"),
          ("no", "no"), ("No", "No"), ("false", "false"), ("FALSE", "FALSE"),
          ("", ""), (" ", " "), (None, ""), (math.nan, ""), (pd.NA, "")]
UNREADABLE = [("maybe", "maybe"), ("2", "2"), (2, "2"), (0.5, "0.5"),
              ("-1", "-1"), ("y", "y"), ("1;0", "1;0"), ("01", "01")]

YEARS = [2019, 2020, 2021, 999, None]  # 999 sorts before 2019 as a number
COUNTRIES = ["NL", "DE", "US", "10", "9", None]  # numbers before words

TYPES = ["education", "company", "government", "healthcare", "nonprofit",
         "facility", "archive", "funder", "other", "Education", "COMPANY",
         " government ", "spaceport", "lab"]
DEFAULT_MAP = {"education": "U", "company": "I", "government": "G"}
CUSTOM_MAP = {"healthcare": "U", "COMPANY": "none", "lab": "g",
              " Facility ": "I", "education": None}


def generated_papers(n, seed, unreadable=0.03):
    """Papers with flags of every spelling, some unreadable, grouped by year
    and country (each sometimes missing). Returns the frame, the same papers
    as the texts of a file, and each paper's (year, country, cell or None,
    unreadable)."""
    rng = random.Random(seed)
    frame = {"year": [], "country": [], "U": [], "I": [], "G": []}
    texts = []
    truth = []
    for _ in range(n):
        year, country = rng.choice(YEARS), rng.choice(COUNTRIES)
        bits = tuple(rng.randrange(2) for _ in range(3))
        flags = [rng.choice(PRESENT if bit else ABSENT) for bit in bits]
        bad = rng.random() < unreadable
        if bad:
            flags[rng.randrange(3)] = rng.choice(UNREADABLE)
        frame["year"].append(year)
        frame["country"].append(country)
        for name, (value, _) in zip("UIG", flags):
            frame[name].append(value)
        texts.append(["" if year is None else str(year),
                      "" if country is None else country] +
                     [text for _, text in flags])
        truth.append((year, country, None if bad else CELL[bits], bad))
    data = pd.DataFrame({name: pd.Series(values, dtype=object)
                         for name, values in frame.items()})
    return data, texts, truth


def generated_typed_papers(n, seed):
    """Papers with a column of institution types, repeats, unknown words,
    both separators, and papers with no typed institution (empty lists,
    missing values)."""
    rng = random.Random(seed)
    rows = []
    for _ in range(n):
        r = rng.random()
        if r < 0.08:
            types = rng.choice(["", None, " ; ", "|", ";;"])
        else:
            chosen = [rng.choice(TYPES) for _ in range(rng.randint(1, 6))]
            types = rng.choice(";|").join(chosen)
        rows.append((rng.choice([2020, 2021, 2022]), types))
    return pd.DataFrame(rows, columns=["year", "types"])


def cell_of_types(types, mapping):
    """The straightforward count: the actors of every named type."""
    names = [t.strip().lower() for t in re.split("[;|]", types or "")]
    names = [t for t in names if t]
    if not names:
        return None
    actor = {k.strip().lower(): (v or "none").upper()
             for k, v in mapping.items()}
    present = {actor.get(t) for t in names}
    return CELL[tuple(int(a in present) for a in "UIG")]


def group_order(value):
    """The tool's order of group values: numbers as numbers before words,
    words as text, papers without a value last."""
    if value is None or (isinstance(value, float) and math.isnan(value)):
        return (2, 0, "")
    try:
        return (0, float(value), str(value))
    except ValueError:
        return (1, 0, str(value))


def expected_tables(truth):
    """One row a (year, country) group, in the tool's order: the group and
    its counts, as a dict."""
    groups = collections.defaultdict(collections.Counter)
    for year, country, cell, _ in truth:
        groups[(year, country)][cell or "unplaced"] += 1
    order = sorted(groups, key=lambda g: (group_order(g[0]),
                                          group_order(g[1])))
    return [dict(year=g[0], country=g[1],
                 **{c: groups[g][c] for c in COUNTS + ["unplaced"]})
            for g in order]


def counts_of(out, group_columns):
    rows = []
    for row in out[group_columns + COUNTS + ["unplaced"]].itertuples(
            index=False):
        rows.append({name: (None if pd.isna(value) else value)
                     for name, value in zip(group_columns + COUNTS +
                                            ["unplaced"], row)})
    return rows


def test_flags_of_every_spelling_are_counted_by_year_and_country():
    data, _, truth = generated_papers(4000, 20261217, unreadable=0.02)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        out = quindle.records(data, by=["year", "country"], missing="no")
    assert counts_of(out, ["year", "country"]) == expected_tables(truth)
    # Every unreadable paper is named by its row, and no other.
    named = [int(re.match(r"row (\d+): the flag [UIG] is ", str(w.message))
                 .group(1)) for w in caught
             if issubclass(w.category, quindle.UnplacedWarning) and
             str(w.message).startswith("row ")]
    bad = [row for row, t in enumerate(truth) if t[3]]
    assert 10 < len(bad) <= 100
    assert named == bad
    assert list(out.columns) == (["year", "country"] + COUNTS +
                                 ["unplaced"] + list(quindle.RESULT_COLUMNS))
    assert all(out[c].dtype == np.int64 for c in COUNTS + ["unplaced"])


def test_a_flag_is_the_same_whatever_type_holds_it():
    rng = np.random.default_rng(5)
    bits = rng.integers(0, 2, size=(500, 3)).astype(bool)
    year = rng.choice([2020, 2021], 500)
    expected = quindle.records(
        {"year": year, "U": bits[:, 0], "I": bits[:, 1], "G": bits[:, 2]},
        by="year")
    forms = {
        "int64": lambda b: b.astype(np.int64),
        "uint8": lambda b: b.astype(np.uint8),
        # NaN is a blank field, that is absent, with missing="no".
        "float64 with NaN": lambda b: np.where(b, 1.0, np.nan),
        "float32": lambda b: b.astype(np.float32),
        "Int64 with NA": lambda b: pd.Series(np.where(b, 1, 0),
                                             dtype="Int64").mask(~b),
        "boolean": lambda b: pd.array(b, dtype="boolean"),
        "words": lambda b: np.where(b, "Yes", "no").astype(object),
        "string": lambda b: pd.array(np.where(b, "x", ""), dtype="string"),
        "category": lambda b: pd.Categorical(np.where(b, "true", "false")),
        "lists of one": lambda b: pd.Series([[int(v)] for v in b]),
    }
    for name, form in forms.items():
        data = pd.DataFrame({"year": year, "U": form(bits[:, 0]),
                             "I": form(bits[:, 1]), "G": form(bits[:, 2])})
        pd.testing.assert_frame_equal(
            quindle.records(data, by="year", missing="no"), expected,
            obj=name)


@pytest.mark.parametrize("mapping", [{}, CUSTOM_MAP])
def test_types_with_repeats_unknown_words_and_a_map(mapping):
    data = generated_typed_papers(3000, 20261218)
    out = quindle.records(data, by="year", types="types", map=mapping)
    merged = {**{k: v for k, v in DEFAULT_MAP.items()}, **mapping}
    truth = [(year, None, cell_of_types(types, merged), False)
             for year, types in data.itertuples(index=False)]
    expected = [{k: v for k, v in row.items() if k != "country"}
                for row in expected_tables(truth)]
    assert counts_of(out, ["year"]) == expected
    assert out["unplaced"].sum() == sum(t[2] is None for t in truth) > 100
    # The map changes the tables: healthcare and lab name actors there.
    if mapping:
        plain = quindle.records(data, by="year", types="types")
        assert not plain[COUNTS].equals(out[COUNTS])


def test_a_list_of_types_is_read_as_its_elements_joined():
    joined = quindle.records({"t": ["education;company", "government",
                                    "", "nonprofit"]}, types="t")
    lists = quindle.records({"t": [["education", "company"], ("government",),
                                   [], np.array(["nonprofit"])]}, types="t")
    pd.testing.assert_frame_equal(lists, joined)
    assert lists[["UI", "G", "other", "unplaced"]].iloc[0].tolist() == \
        [1, 1, 1, 1]


def test_each_groups_figures_are_those_of_its_counts_as_a_table():
    data, _, _ = generated_papers(3000, 20261219, unreadable=0.01)
    # A group of unplaced papers alone has no counts.
    data.loc[len(data)] = [1900, "NL", "?", 0, 0]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quindle.UnplacedWarning)
        out = quindle.records(data, by=["country", "year"], missing="no")
    again = quindle.tables(out[COUNTS + ["unplaced"]])
    pd.testing.assert_frame_equal(out[list(quindle.RESULT_COLUMNS)],
                                  again[list(quindle.RESULT_COLUMNS)])
    alone = out[out["year"] == 1900]
    assert alone["unplaced"].tolist() == [1]
    assert alone["error"].str.startswith("The counts add up to 0").all()


def test_without_by_all_papers_form_one_table():
    data, _, truth = generated_papers(800, 20261220)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", quindle.UnplacedWarning)
        out = quindle.records(data, missing="no")
    cells = collections.Counter(t[2] or "unplaced" for t in truth)
    assert out[COUNTS + ["unplaced"]].to_dict("records") == \
        [{c: cells[c] for c in COUNTS + ["unplaced"]}]
    assert list(out.columns) == COUNTS + ["unplaced"] + list(
        quindle.RESULT_COLUMNS)


def test_group_values_keep_their_type_and_order():
    papers = pd.DataFrame({
        "year": [2021, 999, 2021, 2020],
        "Year as float": [2021.0, 999.0, np.nan, 2020.0],
        "country": ["NL", "10", None, "9"],
        "field": pd.Categorical(["b", "a", "b", "a"]),
        "U": [1, 1, 0, 1], "I": [0, 1, 1, 0], "G": [0, 0, 0, 1]})
    out = quindle.records(papers, by="year")
    assert out["year"].tolist() == [999, 2020, 2021]
    assert out["year"].dtype == np.int64
    out = quindle.records(papers, by=["Year as float"])
    assert out["Year as float"].tolist()[:3] == [999.0, 2020.0, 2021.0]
    assert math.isnan(out["Year as float"].iloc[3])
    assert out["U"].tolist() == [0, 0, 1, 0]
    # Numbers as numbers before words, papers without a value last.
    out = quindle.records(papers, by="country")
    assert out["country"].tolist() == ["9", "10", "NL", None]
    assert out.dtypes["country"] == object
    out = quindle.records(papers, by="field")
    assert isinstance(out["field"].dtype, pd.CategoricalDtype)
    assert out["field"].tolist() == ["a", "b"]
    # The group columns are named as in `by`; columns are found as the tool
    # finds them, whatever their letter case.
    out = quindle.records(papers, by=["COUNTRY ", "YEAR"])
    assert list(out.columns[:2]) == ["COUNTRY ", "YEAR"]
    # Values that are the same text are one group: 2020 and "2020", and
    # every kind of missing value.
    mixed = pd.DataFrame({"year": [2020, "2020", 2020.0, None, np.nan,
                                   pd.NA, ""],
                          "U": [1] * 7, "I": [0] * 7, "G": [0] * 7})
    out = quindle.records(mixed, by="year")
    assert out["year"].tolist()[0] == 2020 and out["U"].tolist() == [3, 4]
    assert out["year"].iloc[1] is None


def test_warnings_name_the_row_by_the_frames_index():
    data = pd.DataFrame({"U": ["1", "maybe", "1"], "I": [0, 0, 7],
                         "G": [0, 0, 0]}, index=["a", "b", "c"])
    with pytest.warns(quindle.UnplacedWarning) as caught:
        out = quindle.records(data)
    assert [str(w.message) for w in caught] == [
        "row 'b': the flag U is \"maybe\"; write 1 or 0, yes or no, true or "
        "false, x or nothing; left out, counted as unplaced.",
        "row 'c': the flag I is \"7\"; write 1 or 0, yes or no, true or "
        "false, x or nothing; left out, counted as unplaced."]
    assert out[["U", "unplaced"]].iloc[0].tolist() == [1, 2]
    # Many are named one by one up to a hundred, then counted.
    many = pd.DataFrame({"U": ["?"] * 150, "I": [0] * 150, "G": [0] * 150})
    with pytest.warns(quindle.UnplacedWarning) as caught:
        out = quindle.records(many)
    assert len(caught) == 101
    assert str(caught[-1].message) == \
        "150 papers left out in all, counted as unplaced."
    assert out["unplaced"].tolist() == [150]


def test_a_frame_with_no_papers():
    out = quindle.records(pd.DataFrame({"year": [], "U": [], "I": [],
                                        "G": []}), by="year")
    assert len(out) == 0
    assert list(out.columns) == ["year"] + COUNTS + ["unplaced"] + list(
        quindle.RESULT_COLUMNS)


@pytest.mark.parametrize("call, message", [
    (dict(by="nope"), 'no column is named nope (by="nope").'),
    (dict(by=["year", "Nope"]), "no column is named Nope"),
    (dict(types="kinds"), 'no column is named kinds (types="kinds").'),
    (dict(map={"lab": "university"}),
     'map={"lab": "university"}: write "U", "I", "G" or "none".'),
    (dict(map={"lab": ""}), 'map={"lab": ""}: write "U", "I", "G"'),
    (dict(map={"lab": 1}), 'map={"lab": "1"}: write "U", "I", "G"'),
    (dict(by="g"), "papers cannot be grouped by a column named g: the "
     "tables have a column of that name for their counts."),
    (dict(by="other"), "papers cannot be grouped by a column named other"),
    (dict(by="unplaced"), "by names unplaced, a column the result has"),
    (dict(by="T_mbit"), "by names T_mbit"),
])
def test_calls_that_cannot_be_understood_raise_a_sentence_in_its_words(call,
                                                                  message):
    data = pd.DataFrame({"year": [2020], "g": [1], "other": [1],
                         "unplaced": [0], "T_mbit": [0.0], "U": [1],
                         "I": [0], "types": ["education"]})
    with pytest.raises(ValueError, match=re.escape(message)):
        quindle.records(data, **call)


def test_missing_flag_columns_and_wrong_arguments():
    with pytest.raises(ValueError, match="no column is named G"):
        quindle.records({"U": [1], "I": [1]})
    with pytest.raises(TypeError, match="records\\(\\) takes a pandas"):
        quindle.records([[1, 0, 0]])
    with pytest.raises(TypeError, match="map must be a mapping"):
        quindle.records({"t": ["lab"]}, types="t", map=["lab=U"])
    # With a types column, flag columns are not needed.
    out = quindle.records({"t": ["lab"]}, types="t", map={"LAB": "u"})
    assert out["U"].tolist() == [1]


def test_the_frame_is_not_changed():
    data, _, _ = generated_papers(200, 3, unreadable=0)
    before = data.copy()
    quindle.records(data, by="year")
    pd.testing.assert_frame_equal(data, before)


# --- against quindle-tables --records ---------------------------------------

def run_tool(rows, header, options, folder):
    """The tool's tables for papers given as texts: its rows (dicts of
    texts) and the lines it names on standard error."""
    source = folder / "papers.csv"
    with open(source, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f)
        writer.writerow(header)
        writer.writerows(rows)
    done = subprocess.run([TOOL, "--records", *options, str(source), "-q",
                           "--format", "jsonl"],
                          capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    lines = [int(m) for m in re.findall(r"papers\.csv:(\d+):", done.stderr)]
    return ([json.loads(line) for line in done.stdout.splitlines()], lines,
            done.returncode)


def same_as_tool(out, tool, groups):
    """Group values, counts, unplaced, figures, iterations and sentences."""
    assert len(out) == len(tool)
    for mine, theirs in zip(out.to_dict("records"), tool):
        for name in groups:
            value = mine[name]
            text = "" if pd.isna(value) else (
                str(int(value)) if isinstance(value, float) else str(value))
            # JSON Lines writes a group column of numbers (years) as numbers.
            given = theirs[name]
            assert text == ("" if given is None else str(given))
        for name in COUNTS + ["unplaced"]:
            assert mine[name] == int(theirs[name])
        for name in ["T_mbit", "I_mbit", "R_mbit", "convergence"]:
            expected = theirs[name]
            if expected is None:
                assert math.isnan(mine[name])
            else:  # the tool writes the double to 15 significant digits
                assert "%.15g" % mine[name] == "%.15g" % expected
        iterations = mine["iterations"]
        assert (None if iterations is pd.NA else iterations) == \
            theirs["iterations"]
        # The tool begins a refusal of a table's counts together with its
        # line; a frame's sits in its row and names no place.
        placed = re.match(r"line \d+: (.)(.*)", theirs["error"] or "", re.S)
        assert mine["error"] == (
            placed.group(1).upper() + placed.group(2) if placed
            else theirs["error"])


@needs_tool
def test_flags_give_the_tools_tables(tmp_path):
    data, texts, truth = generated_papers(4000, 20261221, unreadable=0.02)
    tool, lines, status = run_tool(texts, ["year", "country", "U", "I", "G"],
                                   ["--by", "year,country"], tmp_path)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        out = quindle.records(data, by=["year", "country"], missing="no")
    same_as_tool(out, tool, ["year", "country"])
    # The same papers are left out, the tool naming their lines.
    rows = [int(re.match(r"row (\d+)", str(w.message)).group(1))
            for w in caught if str(w.message).startswith("row ")]
    assert status == 1 and [line - 2 for line in lines] == rows
    assert rows == [r for r, t in enumerate(truth) if t[3]]


@needs_tool
@pytest.mark.parametrize("mapping", [{}, CUSTOM_MAP])
def test_types_give_the_tools_tables(tmp_path, mapping):
    data = generated_typed_papers(3000, 20261222)
    texts = [[str(year), types or ""]
             for year, types in data.itertuples(index=False)]
    options = ["--types", "types", "--by", "year"]
    for kind, actor in mapping.items():
        options += ["--map", f"{kind}={actor if actor else 'none'}"]
    tool, lines, status = run_tool(texts, ["year", "types"], options,
                                   tmp_path)
    assert status == 0 and lines == []
    out = quindle.records(data, by="year", types="types", map=mapping)
    same_as_tool(out, tool, ["year"])


def test_a_group_value_nan_is_a_word_of_its_own():
    papers = pd.DataFrame({"year": ["2020", "nan", "2021"],
                           "U": [1, 1, 0], "I": [0, 1, 0], "G": [0, 0, 1]})
    out = quindle.records(papers, by="year")
    assert out["year"].tolist() == ["2020", "2021", "nan"]
    assert out["UI"].tolist() == [0, 0, 1]


@pytest.mark.parametrize("unknown", [None, np.nan, pd.NA])
def test_a_paper_with_a_missing_flag_is_unplaced_unless_missing_is_no(
        unknown):
    papers = pd.DataFrame({"year": [2020, 2020, 2020],
                           "U": [1, 1, unknown], "I": [unknown, 1, 1],
                           "G": [0, 0, 0]}).astype({"U": object, "I": object})
    with pytest.warns(quindle.UnplacedWarning,
                      match='^2 papers have a missing flag and are counted '
                            'as unplaced; missing="no" reads a missing flag '
                            'as no.$'):
        out = quindle.records(papers, by="year", missing="unplaced")
    assert out[["UI", "U", "I", "unplaced"]].iloc[0].tolist() == [1, 0, 0, 2]
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        out = quindle.records(papers, by="year", missing="no")
    assert out[["UI", "U", "I", "unplaced"]].iloc[0].tolist() == [1, 1, 1, 0]
    with pytest.raises(ValueError,
                       match='missing must be "no" or "unplaced"'):
        quindle.records(papers, missing="zero")
