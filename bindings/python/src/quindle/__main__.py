# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""python -m quindle: the command-line tool quindle-tables, from the
package's own library. The same options, output and exit status; see
``python -m quindle --help``."""

import os
import sys
import tempfile

from ._native import run_tool

_HELP = ("-h", "--help")


def _help(arguments: "list[bytes]") -> int:
    """The tool's help, its line of usage naming the command as it was
    typed here. The tool writes to standard output itself, so its text is
    taken from a file put in its place for the call."""
    sys.stdout.flush()
    kept = os.dup(1)
    with tempfile.TemporaryFile() as written:
        try:
            os.dup2(written.fileno(), 1)
            status = run_tool(arguments)
        finally:
            os.dup2(kept, 1)
            os.close(kept)
        written.seek(0)
        text = written.read()
    sys.stdout.buffer.write(text.replace(b"Usage: quindle-tables",
                                         b"Usage: python -m quindle", 1))
    sys.stdout.flush()
    return status


def _main() -> int:
    given = [os.fsencode(argument) for argument in sys.argv[1:]]
    if any(argument.decode(errors="replace") in _HELP for argument in given):
        return _help([b"quindle-tables"] + given)
    return run_tool([b"quindle-tables"] + given)


if __name__ == "__main__":
    sys.exit(_main())
