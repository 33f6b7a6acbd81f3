# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""Tables of three to six actors: ``tables(actors=...)`` and ``measures``
against quindle-tables' ``--actors`` and ``--long`` on the same tables, the
default actors unchanged, and actors refused in the package's words."""

import csv
import math
import os
import random
import re
import subprocess
from pathlib import Path

import pandas as pd
import pytest

import quindle

TOOL = os.environ.get("QUINDLE_TABLES")
needs_tool = pytest.mark.skipif(
    not TOOL, reason="QUINDLE_TABLES does not name quindle-tables")
DATA = Path(__file__).resolve().parents[3] / "tests" / "data"
UIG = ["UI", "UG", "IG", "UIG", "U", "I", "G", "other"]


def four_actor_frame():
    """The four-actor example of the README, and tables the fits find hard:
    a refused count, counts adding up to zero, negative counts, blanks."""
    frame = pd.read_csv(DATA / "actors.csv", dtype=str, keep_default_na=False)
    rng = random.Random(2028)
    rows = []
    for n in range(40):
        row = {name: str(rng.randrange(60)) for name in frame.columns}
        row["year"] = str(3000 + n)
        rows.append(row)
    rows[0]["UP"] = "abc"
    rows[1] = {**{name: "0" for name in frame.columns}, "year": "3001"}
    rows[2]["U"], rows[2]["IG"] = "-1", "-1"
    rows[3]["other"] = ""
    return pd.concat([frame, pd.DataFrame(rows)], ignore_index=True)


def tool_output(frame, options, folder):
    source, target = folder / "in.csv", folder / "out.csv"
    frame.to_csv(source, index=False)
    done = subprocess.run([TOOL, *options, str(source), "-o", str(target),
                           "-q"], capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    with open(target, newline="", encoding="utf-8") as f:
        return list(csv.reader(f))


def as_tool_writes(value):
    """A figure as the tool writes it: 15 significant digits, empty where
    absent."""
    if value is None or value is pd.NA or (
            isinstance(value, float) and math.isnan(value)):
        return ""
    if isinstance(value, str):
        return value
    return format(value, ".15g")


def without_lines(sentence):
    """The tool names a refused count "UP on line 2"; the package, whose
    rows have no lines, names it by its column. A refusal of the counts
    together begins with its line in the tool, with nothing in a frame; a
    blank count is missing in a frame."""
    placed = re.match(r"line \d+: (.)(.*)", sentence, re.S)
    if placed:
        sentence = placed.group(1).upper() + placed.group(2)
    sentence = sentence.replace("Every count is empty.",
                                "Every count is missing.")
    return re.sub(r" on line \d+", "", sentence)


def test_the_four_actor_example_is_the_tools_output():
    frame = pd.read_csv(DATA / "actors.csv")
    with open(DATA / "actors.out.csv", newline="", encoding="utf-8") as f:
        expected = list(csv.reader(f))
    out = quindle.tables(frame, actors="uigp")
    assert list(out.columns) == expected[0]
    for r, row in enumerate(expected[1:]):
        assert [as_tool_writes(v) for v in out.iloc[r]] == row


@needs_tool
def test_wide_and_long_forms_are_the_tools(tmp_path):
    frame = four_actor_frame()
    wide = tool_output(frame, ["--actors", "UIGP"], tmp_path)
    out = quindle.tables(frame, actors="UIGP")
    assert list(out.columns) == wide[0]
    for r, row in enumerate(wide[1:]):
        mine = [as_tool_writes(v) for v in out.iloc[r]]
        assert mine[:-1] == row[:-1]
        assert mine[-1] == without_lines(row[-1])

    long = tool_output(frame, ["--actors", "UIGP", "--long"], tmp_path)
    got = quindle.measures(frame, actors="UIGP")
    assert list(got.columns[:-1]) == long[0]
    assert len(got) == len(long) - 1
    for r, row in enumerate(long[1:]):
        year, measure, subset, value = row
        mine = got.iloc[r]
        assert [mine["year"], mine["measure"], mine["subset"]] == [
            year, measure, subset]
        if measure == "error":
            assert math.isnan(mine["value"])
            assert mine["error"] == without_lines(value)
        else:
            assert as_tool_writes(mine["value"]) == value
            assert mine["error"] is None
    # The same rows from the wide result, its figure columns no labels.
    again = quindle.measures(out, actors="UIGP")
    pd.testing.assert_frame_equal(again, got)


@needs_tool
@pytest.mark.parametrize("actors", ["UIG", "GIU", "UIGPF", "ABCDEF"])
def test_long_form_of_three_to_six_actors(tmp_path, actors):
    rng = random.Random(len(actors))
    header = _count_names(actors)
    frame = pd.DataFrame(
        [[f"t{n}"] + [str(rng.randrange(30)) for _ in header]
         for n in range(6)], columns=["label"] + header)
    long = tool_output(frame, ["--actors", actors, "--long"], tmp_path)
    got = quindle.measures(frame, actors=actors, missing="zero")
    assert [[r["label"], r["measure"], r["subset"],
             as_tool_writes(r["value"])] for _, r in got.iterrows()] == \
        long[1:]


def _count_names(actors):
    """Every subset of the letters by name, and other."""
    names = []
    for bits in range(1, 1 << len(actors)):
        names.append("".join(a for j, a in enumerate(actors)
                             if bits >> j & 1))
    return names + ["other"]


def test_default_actors_unchanged():
    rng = random.Random(3)
    frame = pd.DataFrame([[2000 + n] + [rng.randrange(50) for _ in UIG]
                          for n in range(20)], columns=["year"] + UIG)
    plain = quindle.tables(frame)
    for actors in ("UIG", "uig"):
        pd.testing.assert_frame_equal(quindle.tables(frame, actors=actors),
                                      plain)
    # The long form of U, I and G: each triad figure is the window's.
    long = quindle.measures(plain, actors="UIG")
    assert list(long.columns) == ["year", "measure", "subset", "value",
                                  "error"]
    t = long[long["measure"] == "T_mbit"]
    assert list(t["value"]) == list(plain["T_mbit"])
    assert list(t.index.get_level_values(0)) == list(plain.index)
    assert long.index.is_unique


@pytest.mark.parametrize("actors, words", [
    ("UUG", 'actors: The actor U is named twice in "UUG".'),
    ("UI", "actors: Name 3 to 6 actors"),
    ("UIGPQRS", "actors: Name 3 to 6 actors"),
    ("UI1", "actors: Name each actor by one letter"),
])
def test_bad_actors_refused_in_the_packages_words(actors, words):
    frame = pd.read_csv(DATA / "actors.csv")
    for call in (quindle.tables, quindle.measures):
        with pytest.raises(ValueError) as refused:
            call(frame, actors=actors)
        assert str(refused.value).startswith(words)
    with pytest.raises(TypeError, match="actors must be a text"):
        quindle.tables(frame, actors=["U", "I", "G"])


def test_missing_count_columns_and_values_named():
    frame = pd.read_csv(DATA / "actors.csv")
    with pytest.raises(ValueError, match="no column is named UIGP"):
        quindle.tables(frame.drop(columns="UIGP"), actors="UIGP")
    frame.loc[1, "IP"] = None
    frame.loc[1, "other"] = None
    with pytest.warns(quindle.MissingCountWarning, match='missing="zero"'):
        out = quindle.tables(frame, actors="UIGP", missing="na")
    assert out["error"][1] == "IP and other are missing."
    assert math.isnan(out["T_UIGP_mbit"][1])
    assert out["iterations_2"][1] is pd.NA
    assert out["error"][0] is None
    assert out["triads_by_T"][0] == "UGP UIP UIG IGP"
    with pytest.warns(quindle.MissingCountWarning):
        long = quindle.measures(frame, actors="UIGP", missing="na")
    rows = long.loc[[1]]
    assert list(rows["measure"]) == ["error"]
    assert list(rows["error"]) == ["IP and other are missing."]


@needs_tool
@pytest.mark.parametrize("asked, options", [
    ({"uncertainty": True}, ["--uncertainty"]),
    ({"bootstrap": 200, "seed": 7, "level": 0.9},
     ["--bootstrap", "200", "--seed", "7", "--level", "0.9"]),
])
def test_how_sure_each_triad_is_as_the_tool_gives_it(tmp_path, asked,
                                                     options):
    frame = four_actor_frame()
    wide = tool_output(frame, ["--actors", "UIGP", *options], tmp_path)
    long = tool_output(frame, ["--actors", "UIGP", "--long", *options],
                       tmp_path)
    for threads in (1, 2):
        out = quindle.tables(frame, actors="UIGP", threads=threads, **asked)
        assert list(out.columns) == wide[0]
        for r, row in enumerate(wide[1:]):
            mine = [as_tool_writes(v) for v in out.iloc[r]]
            assert mine[:-1] == row[:-1]
            assert mine[-1] == without_lines(row[-1])
        got = quindle.measures(frame, actors="UIGP", threads=threads,
                               **asked)
        assert [[r["year"], r["measure"], r["subset"],
                 r["error"] if r["measure"] == "error"
                 else as_tool_writes(r["value"])]
                for _, r in got.iterrows()] == [
                    [*row[:3], without_lines(row[3])] for row in long[1:]]
        # The wide result's figure columns are no labels of the long form.
        again = quindle.measures(out, actors="UIGP", threads=threads,
                                 **asked)
        pd.testing.assert_frame_equal(again, got)
    first = got[got["year"] == "2019"]
    measure = "T_se" if "uncertainty" in asked else "T_lo"
    assert list(first.loc[first["measure"] == measure, "subset"]) == [
        "UIG", "UIP", "UGP", "IGP"]
    if "seed" in asked:
        assert list(first.loc[first["measure"] == "seed", "value"]) == [7]


def test_without_pandas_the_same_lists():
    frame = pd.read_csv(DATA / "actors.csv")
    out = quindle.tables(frame, actors="UIGP")
    long = quindle.measures(frame, actors="UIGP")
    pandas = quindle._frame.pd
    try:
        quindle._frame.pd = None
        plain = quindle.tables({k: list(v) for k, v in frame.items()},
                               actors="UIGP")
        plain_long = quindle.measures({k: list(v) for k, v in frame.items()},
                                      actors="UIGP")
    finally:
        quindle._frame.pd = pandas
    assert list(plain) == list(out.columns)
    assert [as_tool_writes(v) for v in plain["G2_2"]] == [
        as_tool_writes(v) for v in out["G2_2"]]
    assert plain["iterations_UIP"] == list(out["iterations_UIP"])
    assert plain_long["value"] == list(long["value"])
    assert plain_long["year"] == list(long["year"])


def test_papers_of_four_actors():
    papers = pd.DataFrame({
        "year": [2020, 2020, 2020, 2021, 2021],
        "types": ["education;nonprofit", "company", "education;government",
                  "healthcare;company", "education"]})
    counted = quindle.records(papers, by="year", types="types",
                              map={"nonprofit": "P", "healthcare": "P"},
                              actors="UIGP")
    assert list(counted.columns[1:18]) == [
        "U", "I", "G", "P", "UI", "UG", "UP", "IG", "IP", "GP", "UIG",
        "UIP", "UGP", "IGP", "UIGP", "other", "unplaced"]
    assert list(counted["UP"]) == [1, 0]
    assert list(counted["IP"]) == [0, 1]
    assert "T_UIGP_mbit" in counted.columns
    with pytest.raises(ValueError, match='"U", "I", "G", "P" or "none"'):
        quindle.records(papers, types="types", map={"x": "Q"},
                        actors="UIGP")
    flags = {"u": [1, 1], "I": [0, 1], "G": [0, 0], "P": [1, 0]}
    by_flags = quindle.records(flags, actors="UIGP")
    assert [by_flags["UP"][0], by_flags["UI"][0]] == [1, 1]
    with pytest.raises(ValueError, match="actors: The actor U is named twice"):
        quindle.records(flags, actors="UUG")


def test_a_label_named_like_a_count_of_another_actor_is_named():
    frame = pd.read_csv(DATA / "actors.csv").assign(UQ=1)
    with pytest.warns(UserWarning, match="the columns UQ are read as labels"
                      ".* Name every actor with actors"):
        out = quindle.tables(frame, actors="UIGP")
    assert list(out["UQ"]) == [1, 1, 1]
