# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""Small files of OpenAlex works shipped with the package, for its examples
and a first try, as the R package ships them in its extdata.
"""

from __future__ import annotations

from pathlib import Path

_FOLDER = Path(__file__).with_name("sample_works")


def sample_works(name: str = "works.jsonl") -> Path:
    """The path of a small file of OpenAlex works that comes with the
    package.

    Args:
        name: the file: "works.jsonl" (the default, JSON Lines),
            "works.jsonl.gz" (the same, compressed), "works-array.json" (a
            JSON array), "works-pages.json" (pages of the API),
            "institutions.json" (institution records, for
            ``institutions=``) and the others the folder holds.

    Returns:
        The file's absolute path, to give to ``openalex``.

    Raises:
        FileNotFoundError: no such file comes with the package; the message
            names those that do.

    Example:
        >>> import quindle
        >>> quindle.sample_works().name
        'works.jsonl'
    """
    path = _FOLDER / name
    if not isinstance(name, str) or "/" in name or not path.is_file():
        shipped = sorted(p.name for p in _FOLDER.glob("*") if p.is_file())
        raise FileNotFoundError(
            f"no sample file {name!r} comes with quindle; there are "
            f"{', '.join(shipped) or 'none'}")
    return path.resolve()
