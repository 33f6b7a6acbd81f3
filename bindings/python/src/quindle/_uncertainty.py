# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""How sure the figures are to be: the arguments uncertainty, bootstrap,
level and seed as one request.
"""

from __future__ import annotations

import numbers
from typing import Any, Optional

from . import _frame, _native


def _number_argument(value: Any, name: str) -> float:
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, not {value!r}")
    return float(value)


def _uncertainty(uncertainty: bool, bootstrap: Optional[int], level: float,
                 seed: Optional[int]) -> _native.Uncertainty:
    """The request of the arguments; ValueError naming one out of range."""
    if not isinstance(uncertainty, (bool, _frame.np.bool_)
                      if _frame.np is not None else bool):
        raise TypeError(f"uncertainty must be True or False, not "
                        f"{uncertainty!r}")
    return _native.Uncertainty(
        bool(uncertainty),
        0 if bootstrap is None else _number_argument(bootstrap, "bootstrap"),
        _number_argument(level, "level"),
        float("nan") if seed is None else _number_argument(seed, "seed"))
