#!/usr/bin/env python3
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""Rows a second of the Python package's tables() against the command-line
tool quindle-tables on the same tables (200,000 by default), both on the
same number of threads. Each is timed whole, the best of a few runs: the
tool reading its CSV file and writing its output, the package taking a
DataFrame (once with numeric count columns, once with text ones) and
returning the new one.

    VENV/bin/python bench/python_tables_bench.py \\
        [--tool build/release/tool/quindle-tables] [--rows N] [--threads N]
"""

import argparse
import os
import subprocess
import tempfile
import time
from pathlib import Path

import numpy as np
import pandas as pd

import quindle

ORDER = ["UI", "UG", "IG", "UIG", "U", "I", "G", "other"]


def best_of(runs, work):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        work()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default="build/release/tool/quindle-tables")
    parser.add_argument("--rows", type=int, default=200_000)
    parser.add_argument("--threads", type=int, default=os.cpu_count())
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    # Tables as researchers have them: every count from 1 to 999, so that
    # each fitting settles within some tens of iterations; a frame of empty
    # cells would time the slow fittings instead, the same in both.
    rng = np.random.default_rng(2026)
    counts = rng.integers(1, 1000, size=(args.rows, len(ORDER)))
    numbers = pd.DataFrame(counts, columns=ORDER)
    numbers.insert(0, "unit", [f"unit {r}" for r in range(args.rows)])
    texts = numbers.astype({name: str for name in ORDER})

    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder) / "tables.csv"
        target = Path(folder) / "figures.csv"
        numbers.to_csv(source, index=False)

        def tool():
            subprocess.run([args.tool, str(source), "-o", str(target), "-q",
                            "-j", str(args.threads)], check=True)

        tool_seconds = best_of(args.runs, tool)
        tool_out = pd.read_csv(target)

    numeric_seconds = best_of(
        args.runs, lambda: quindle.tables(numbers, threads=args.threads))
    text_seconds = best_of(
        args.runs, lambda: quindle.tables(texts, threads=args.threads))
    out = quindle.tables(numbers, threads=args.threads)
    # The same figures, or the timing compares different work.
    assert np.array_equal(out["T_mbit"].to_numpy(),
                          tool_out["T_mbit"].to_numpy())

    def rate(seconds):
        return args.rows / seconds

    print(f"{args.rows} rows, {args.threads} threads, best of {args.runs}")
    print(f"quindle-tables            {rate(tool_seconds):10.0f} rows a second")
    for name, seconds in [("numeric columns", numeric_seconds),
                          ("text columns", text_seconds)]:
        print(f"tables(), {name:15} {rate(seconds):10.0f} rows a second, "
              f"{tool_seconds / seconds:.2f} of the tool")


if __name__ == "__main__":
    main()
