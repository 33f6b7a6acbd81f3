# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""The native part of the package, compiled from the repository's own C++.

The calculation, the shared run and the column rule are compiled from the
libraries the command-line tool is built from (the source files their
CMakeLists.txt name), so the package computes with the same code, never a
copy. QUINDLE_SOURCE_ROOT names the repository (scripts/python-package sets
it); the version is the one in its project(). QUINDLE_WERROR=ON turns
warnings into errors, as in the tests.
"""

import os
import re
from pathlib import Path

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

here = Path(__file__).resolve().parent
root = Path(os.environ.get("QUINDLE_SOURCE_ROOT", here.parents[1])).resolve()
# setuptools takes only source paths relative to this folder, and puts each
# object file at its source's relative path under its own build folder: a
# link to the repository keeps both inside.
repository = Path("repository")
if not (here / repository).exists():
    (here / repository).symlink_to(root, target_is_directory=True)


def library_sources(folder, library):
    """The .cpp files of add_library(`library` ...) in folder/CMakeLists.txt."""
    text = (root / folder / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"add_library\(\s*" + library + r"\s+STATIC\s+([^)]*)\)",
                      text)
    if not match:
        raise SystemExit(f"{folder}/CMakeLists.txt has no library {library}")
    return [f"{folder}/{name}" for name in match.group(1).split()
            if name.endswith(".cpp")]


version = re.search(r"project\(\s*quindle\s+VERSION\s+([0-9.]+)",
                    (root / "CMakeLists.txt").read_text(encoding="utf-8"))
if not version:
    raise SystemExit("CMakeLists.txt's project() names no version")

# The counting of papers, without the reading of OpenAlex works (simdjson and
# zlib), which the package does not offer.
records = [source for source in library_sources("tables", "quindle_records")
           if not source.endswith("/openalex.cpp")]
sources = (library_sources("calc", "calc") +
           library_sources("run", "quindle_run") +
           library_sources("figures", "quindle_actors") +
           library_sources("figures", "quindle_uncertainty") +
           library_sources("tables", "quindle_table_file") + records)

flags = [
    # Every figure is fixed to the last bit by the order and width of its
    # operations: no fused multiply-add, no reassociation.
    "-ffp-contract=off", "-fno-fast-math",
    "-O3", "-g0",
    "-Wall", "-Wextra", "-Wpedantic",
]
if os.environ.get("QUINDLE_WERROR", "").upper() in ("1", "ON", "YES", "TRUE"):
    flags.append("-Werror")

# One compiler a core (pybind11's helper); QUINDLE_BUILD_JOBS sets how many.
ParallelCompile("QUINDLE_BUILD_JOBS").install()

setup(
    version=version.group(1),
    ext_modules=[
        Pybind11Extension(
            "quindle._core",
            ["src/core.cpp"] +
            [(repository / source).as_posix() for source in sources],
            include_dirs=[str(root)],
            # {fmt} header-only, as in every other build of the calculation;
            # {fmt} and fast_float come from /usr/include.
            define_macros=[("FMT_HEADER_ONLY", None)],
            cxx_std=20,
            extra_compile_args=flags,
        ),
    ],
)
