# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""A long run of few tables: Ctrl-C stops it within the resampling of a
table, and the figures are the same on any number of threads, as the
pieces of one table go to every thread."""

import os
import signal
import threading
import time

import pandas as pd
import pytest

import quindle

ORDER = ["UI", "UG", "IG", "UIG", "U", "I", "G", "other"]


def few_tables(count):
    return pd.DataFrame(
        [[900 + t, 1200, 1400, 200, 400, 600, 800, 1600]
         for t in range(count)], columns=ORDER)


def test_ctrl_c_stops_thirty_tables_of_long_bootstraps():
    # Minutes of work: 30 tables of three million resamples each.
    frame = few_tables(30)
    pressed = []

    def ctrl_c():
        pressed.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    timer = threading.Timer(2, ctrl_c)
    timer.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            quindle.tables(frame, bootstrap=3_000_000, threads=2)
        stopped = time.monotonic()
    finally:
        timer.cancel()
        timer.join(10)
    assert pressed
    # Within a second on a quiet machine; the bound leaves room for a busy
    # one.
    assert stopped - pressed[0] < 10, stopped - pressed[0]


@pytest.mark.parametrize("count", [1, 3])
def test_the_same_figures_on_one_two_and_three_threads(count):
    # 40,000 resamples are drawn in several blocks, each table's resamples
    # computed on every thread.
    frame = few_tables(count)
    alone = quindle.tables(frame, bootstrap=40_000, seed=7, threads=1)
    for threads in (2, 3):
        pd.testing.assert_frame_equal(
            quindle.tables(frame, bootstrap=40_000, seed=7, threads=threads),
            alone, check_exact=True)
