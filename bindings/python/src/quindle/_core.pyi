# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""Quindle's native part: the shared run of a frame's rows."""

from typing import Optional, Sequence, Union

import numpy as np
import numpy.typing as npt

CELL_NAMES: tuple[str, str, str, str, str, str, str, str]

def find_count_columns(names: Sequence[str]) -> list[int]: ...
def compute(
    columns: Sequence[Union[npt.NDArray[np.float64], npt.NDArray[np.int64],
                            npt.NDArray[np.uint64],
                            npt.NDArray[np.object_],
                            Sequence[object]]],
    names: Sequence[str],
    rows: int,
    threads: int = ...,
) -> tuple[npt.NDArray[np.float64], npt.NDArray[np.float64],
           npt.NDArray[np.float64], npt.NDArray[np.float64],
           npt.NDArray[np.int64], npt.NDArray[np.bool_],
           list[Optional[str]]]: ...
