# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""python -m quindle against quindle-tables (QUINDLE_TABLES names it): the
same output, byte for byte, the same sentences and the same exit status."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

DATA = Path(__file__).resolve().parents[3] / "tests" / "data"
TOOL = os.environ.get("QUINDLE_TABLES")
pytestmark = pytest.mark.skipif(
    not TOOL, reason="QUINDLE_TABLES does not name quindle-tables")

TABLES = ("year,UI,UG,IG,UIG,U,I,G,other\n"
          "2020,10,4,3,2,50,20,8,0\n"
          "2021,12,6,2,x,55,18,9,0\n"
          "2022,0,0,0,0,0,0,0,0\n")

# Arguments, with {data} for tests/data and {out} for a file to write.
CALLS = [
    ["{tables}"],
    ["-q", "--format", "jsonl", "{tables}"],
    ["-q", "--uncertainty", "--bootstrap", "200", "--seed", "3", "{tables}"],
    ["-q", "--records", "--by", "year", "{data}/papers.csv"],
    ["-q", "--openalex", "{data}/openalex/works.jsonl",
     "{data}/openalex/works-cut.jsonl.gz", "--by", "country"],
    ["-q", "--openalex", "{data}/openalex/works.jsonl", "--institutions",
     "{data}/openalex/institutions.json", "-o", "{out}.csv.gz"],
    ["-q", "--actors", "UIGP", "{tables}"],
    ["-q", "{tables}", "-o", "{out}.xlsx"],
    ["--version"],
    ["--help"],
    ["--no-such-option"],
    ["-q", "{data}/no-such-file.csv"],
    ["-q", "--openalex", "--by", "a..b", "{data}/openalex/works.jsonl"],
]


def run(command, arguments, folder, tables):
    out = folder / "out"
    given = [a.format(data=DATA, out=out, tables=tables) for a in arguments]
    done = subprocess.run(command + given, capture_output=True, cwd=folder)
    written = {path.name: path.read_bytes() for path in folder.glob("out*")}
    for path in folder.glob("out*"):
        path.unlink()
    return done.returncode, done.stdout, done.stderr, written


@pytest.mark.parametrize("arguments", CALLS)
def test_the_same_bytes_and_status_as_quindle_tables(arguments, tmp_path):
    tables = tmp_path / "tables.csv"
    tables.write_text(TABLES, encoding="utf-8")
    tool = run([TOOL], arguments, tmp_path, tables)
    package = run([sys.executable, "-m", "quindle"], arguments, tmp_path,
                  tables)
    if arguments == ["--help"]:
        # The line of usage names the command as the researcher types it.
        status, out, said, written = tool
        tool = (status, out.replace(b"Usage: quindle-tables",
                                    b"Usage: python -m quindle", 1), said,
                written)
    assert package == tool
