# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""quindle.openalex: OpenAlex works counted as quindle-tables --openalex
counts them, cell for cell and bit for bit (when QUINDLE_TABLES names the
tool), with the summary, the warnings and the refusals in the package's
words."""

import csv
import math
import os
import re
import signal
import subprocess
import threading
import time
import warnings
from pathlib import Path

import pandas as pd
import pytest

import quindle

DATA = Path(__file__).resolve().parents[3] / "tests" / "data" / "openalex"
TOOL = os.environ.get("QUINDLE_TABLES")
PROGRAM = "quindle.openalex"

# The same call to the package and the tool: files, keyword arguments, and
# the tool's options.
CASES = [
    (["works.jsonl"], {}, []),
    (["works-part1.jsonl", "works-part2.jsonl", "works-cut.jsonl.gz"],
     {"by": "country"}, ["--by", "country"]),
    (["works.jsonl"],
     {"institutions": str(DATA / "institutions.json"), "no_xpac": True},
     ["--institutions", str(DATA / "institutions.json"), "--no-xpac"]),
    (["works-mixed.json", "works-array-pretty.json", "works-bom.jsonl"],
     {"keep_duplicates": True, "map": {"funder": "G"},
      "by": ["type", "authorships.countries"], "threads": 2},
     ["--keep-duplicates", "--map", "funder=G", "--by",
      "type,authorships.countries", "--jobs", "2"]),
    (["works-broken.jsonl", "works-stream.json"],
     {"by": "primary_topic.field.display_name", "uncertainty": True,
      "bootstrap": 200, "seed": 7},
     ["--by", "primary_topic.field.display_name", "--uncertainty",
      "--bootstrap", "200", "--seed", "7"]),
]


def count(files, **arguments):
    with warnings.catch_warnings(record=True) as said:
        warnings.simplefilter("always")
        out = quindle.openalex([str(DATA / f) for f in files], **arguments)
    return out, [str(w.message) for w in said
                 if issubclass(w.category, quindle.WorksWarning)]


def as_text(value):
    if value is None or value is pd.NA:
        return ""
    if isinstance(value, float):
        return "" if math.isnan(value) else "%.15g" % value
    return str(value)


@pytest.mark.skipif(not TOOL, reason="QUINDLE_TABLES does not name "
                    "quindle-tables")
@pytest.mark.parametrize("files, arguments, options", CASES)
def test_the_tools_counts_figures_and_status(files, arguments, options,
                                             tmp_path):
    out, said = count(files, **arguments)
    target = tmp_path / "out.csv"
    done = subprocess.run(
        [TOOL, "--openalex", *[str(DATA / f) for f in files],
         *options, "-o", str(target)], capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    with open(target, newline="", encoding="utf-8") as f:
        rows = list(csv.DictReader(f))
    assert list(out.columns) == list(rows[0].keys())
    assert len(out) == len(rows)
    for r, row in enumerate(rows):
        # The tool begins a refusal of a table's counts together with its
        # line; a frame's sits in its row and names no place.
        placed = re.match(r"line \d+: (.)(.*)", row["error"], re.S)
        if placed:
            row["error"] = placed.group(1).upper() + placed.group(2)
        mine = {name: as_text(out[name].iloc[r]) for name in out.columns}
        assert mine == row, f"group {r}"
    summary = out.attrs["summary"]
    assert summary["complete"] == (done.returncode == 0)
    # Each text the tool names is named alike, and the summary says what the
    # tool's says, but for the words.
    tool_said = done.stderr.splitlines()
    for sentence in said:
        if not sentence.startswith(PROGRAM):
            for problem in sentence.splitlines()[1:]:
                if not problem.startswith("and "):
                    assert ("quindle-tables: " + problem +
                            "; left out, counted as unplaced.") in tool_said
    counted = f"{summary['counted']} counted, {summary['unplaced']} unplaced"
    assert counted in done.stderr
    assert (not said) == summary["complete"]


def test_summary_in_figures_and_warnings():
    out, said = count(["works-part1.jsonl", "works-part2.jsonl",
                       "works-cut.jsonl.gz"], by="country")
    summary = out.attrs["summary"]
    assert summary["files"] == 3 and summary["cut_short"] == 1
    assert summary["duplicates"] > 0 and not summary["complete"]
    assert summary["cut_short_files"][0].startswith(str(DATA))
    assert summary["works_read"] == (summary["duplicates"] +
                                     summary["counted"] +
                                     summary["unplaced"])
    assert any("duplicates passed over" in s for s in said)
    assert any("cut short" in s for s in said)
    assert summary["text"].startswith(PROGRAM + ": ")
    # The package's words, never the tool's options.
    assert "institutions=[FILE]" in summary["text"]
    assert "--" not in summary["text"]
    assert summary["most_unresolved"][0]["works"] >= 1

    out, said = count(["works.jsonl"], institutions=[
        str(DATA / "institutions.json")])
    assert out.attrs["summary"]["retyped_from_institutions"] == 2
    assert "of institutions" in out.attrs["summary"]["text"]


@pytest.mark.parametrize("arguments, error, words", [
    ({"by": "a..b"}, ValueError, 'by="a..b"'),
    ({"map": {"funder": "X"}}, ValueError, 'map={"funder": "X"}'),
    ({"institutions": "no-such-file.json"}, FileNotFoundError,
     "cannot read no-such-file.json"),
    ({"no_xpac": 1}, TypeError, "no_xpac must be True or False"),
    ({"progress": "yes"}, TypeError, "progress must be True or False"),
    ({"threads": -1}, ValueError, "threads must be a whole number, 0 or"),
])
def test_refusals_name_the_arguments(arguments, error, words):
    with pytest.raises(error) as refused:
        quindle.openalex(str(DATA / "works.jsonl"), **arguments)
    assert words in str(refused.value)
    assert "--" not in str(refused.value)


def test_every_shape_gives_the_same_counts():
    shapes = ["works.jsonl", "works.jsonl.gz", "works-array.json",
              "works-array-pretty.json", "works-pages.json",
              "works-stream.json", "works-bom.jsonl", "works-gzip.json"]
    counted = [count([shape])[0].drop(columns="error") for shape in shapes]
    for shape, out in zip(shapes[1:], counted[1:]):
        pd.testing.assert_frame_equal(out, counted[0], obj=shape)


# --- While the works are read: the line of progress, and Ctrl-C -------------

def fed_through_a_pipe(folder, feed):
    """A named pipe in `folder` and the thread that calls feed(pipe) once
    the count opens it."""
    pipe = folder / "works.pipe"
    os.mkfifo(pipe)

    def write():
        try:
            with open(pipe, "wb") as out:
                feed(out)
        except BrokenPipeError:  # the count stopped reading
            pass

    thread = threading.Thread(target=write, daemon=True)
    thread.start()
    return str(pipe), thread


def test_progress_shows_the_tools_line_and_changes_nothing(tmp_path, capsys):
    expected, _ = count(["works.jsonl"])
    text = (DATA / "works.jsonl").read_bytes()

    def late(out):  # past the first second, when the line is first drawn
        time.sleep(1.5)
        out.write(text)

    for progress, shown in ((None, False), (False, False), (True, True)):
        pipe, feeder = fed_through_a_pipe(tmp_path, late)
        arguments = {} if progress is None else {"progress": progress}
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", quindle.WorksWarning)
            out = quindle.openalex(pipe, **arguments)
        feeder.join()
        os.unlink(pipe)
        pd.testing.assert_frame_equal(out, expected)
        said = capsys.readouterr()
        assert said.out == ""
        if not shown:  # off by default where standard error is no terminal
            assert said.err == ""
            continue
        # The tool's words; the size of a pipe is not known.
        assert said.err.startswith("\r0.0 MB read, 0 works, ")
        line = said.err.split("\r")[1]
        assert said.err.endswith("\r" + " " * len(line) + "\r")


def test_ctrl_c_stops_a_count_and_raises_keyboard_interrupt(tmp_path):
    work = (DATA / "works.jsonl").read_bytes()
    ended = threading.Event()

    def endless(out):
        while not ended.is_set():
            out.write(work * 100)

    threads_before = len(os.listdir("/proc/self/task"))
    pipe, feeder = fed_through_a_pipe(tmp_path, endless)
    ctrl_c = threading.Timer(
        0.5, lambda: os.kill(os.getpid(), signal.SIGINT))
    ctrl_c.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            with warnings.catch_warnings():
                warnings.simplefilter("ignore", quindle.WorksWarning)
                quindle.openalex(pipe, threads=2, progress=True)
    finally:
        ended.set()
        ctrl_c.cancel()
    feeder.join(10)
    ctrl_c.join(10)
    assert not feeder.is_alive()  # nothing reads the pipe any more
    # Every thread of the count has ended (a joined thread may take a moment
    # to leave the process's list).
    for _ in range(50):
        if len(os.listdir("/proc/self/task")) == threads_before:
            break
        time.sleep(0.1)
    assert len(os.listdir("/proc/self/task")) == threads_before
