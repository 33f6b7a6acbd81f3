# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""The figures of a table of U, I and G as they are returned: their
columns, one table's Result, and the warning of rows left without them.
"""

from __future__ import annotations

from dataclasses import dataclass
from typing import Optional

#: The columns ``tables`` adds, in order.
RESULT_COLUMNS = ("T_mbit", "I_mbit", "R_mbit", "convergence", "iterations",
                  "error")


@dataclass(frozen=True)
class Result:
    """The figures of one table, as ``run`` returns them.

    Attributes:
        T_mbit: T(uig) in millibits, rounded to two decimals; NaN when the
            counts were refused.
        I_mbit: I (ABC->AB:AC:BC) in millibits, rounded to two decimals; NaN
            when it could not be computed.
        R_mbit: R = T + I in millibits; NaN when I could not be computed.
        convergence: the convergence value of the last fitting iteration;
            NaN when the fitting did not run.
        iterations: the fitting iterations run; None when T(uig) could not
            be computed.
        error: why the table could not be computed in full; None when it
            could.
    """

    T_mbit: float
    I_mbit: float
    R_mbit: float
    convergence: float
    iterations: Optional[int]
    error: Optional[str]


class MissingCountWarning(UserWarning):
    """Rows with a missing count: read as 0, or, with ``missing="na"``,
    left without figures."""
