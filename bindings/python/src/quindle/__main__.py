# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""python -m quindle: the command-line tool quindle-tables, from the
package's own library. The same options, output and exit status; see
``python -m quindle --help``."""

import os
import sys

from ._native import run_tool

if __name__ == "__main__":
    sys.exit(run_tool(["quindle-tables"] +
                      [os.fsencode(argument) for argument in sys.argv[1:]]))
