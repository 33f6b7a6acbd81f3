# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""The tool run in the interpreter's own process (python -m quindle, or the
library's run_tool): a call that cannot be carried out, or whose reader went
away, gives its exit status and leaves the interpreter running."""

import subprocess
import sys
from pathlib import Path

from quindle._native import run_tool

DATA = Path(__file__).resolve().parents[3] / "tests" / "data"


def test_a_missing_file_is_status_2_and_the_interpreter_goes_on(
        tmp_path, capfd):
    missing = tmp_path / "no-such-file.csv"
    for _ in range(2):
        assert run_tool(["quindle-tables", "-q", str(missing)]) == 2
        out, err = capfd.readouterr()
        assert out == ""
        assert err == (f"quindle-tables: cannot read {missing}: "
                       "No such file or directory\n")
    written = tmp_path / "years.csv"
    assert run_tool(["quindle-tables", "-q", str(DATA / "years.csv"), "-o",
                     str(written)]) == 0
    assert written.read_bytes() == (DATA / "years.out.csv").read_bytes()


def test_a_closed_pipe_ends_python_m_quindle_quietly_with_141(tmp_path):
    long = tmp_path / "long.csv"
    with long.open("w", encoding="utf-8") as file:
        file.write("year,UI,UG,IG,UIG,U,I,G,other\n")
        for i in range(30000):
            file.write(f"{i},4,2,1,1,30,6,8,1\n")
    for arguments in ([], ["--format", "jsonl.gz"]):
        with subprocess.Popen(
                [sys.executable, "-m", "quindle", "-q", str(long)] + arguments,
                stdout=subprocess.PIPE, stderr=subprocess.PIPE) as tool:
            assert tool.stdout is not None and tool.stderr is not None
            tool.stdout.read(10)
            tool.stdout.close()
            err = tool.stderr.read()
            assert tool.wait() == 141
        assert err == b""
