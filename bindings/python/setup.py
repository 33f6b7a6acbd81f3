# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""Builds the package with its native part, libquindle.so, Quindle's C
interface, compiled by CMake from the C++ under native/ (the calculation,
the runs and the counting of papers, the same code the command-line tool is
built from). The package loads the library through ctypes, so one wheel
serves every CPython 3 and every numpy: it is tagged py3-none and the
manylinux platform of the newest glibc symbol version it asks for. Where
CMake found simdjson, the reader of OpenAlex works is compiled in, and
simdjson's shared library and its licence go beside libquindle.so, which
finds it there.
QUINDLE_WERROR=ON turns compiler warnings into errors; QUINDLE_BUILD_JOBS
sets how many compilers run at once.
"""

import os
import platform
import re
import shutil
import subprocess
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py

try:
    from setuptools.command.bdist_wheel import bdist_wheel
except ImportError:  # setuptools before 70 keeps it in wheel
    from wheel.bdist_wheel import bdist_wheel

here = Path(__file__).resolve().parent
native = here / "native"
library_name = "libquindle.so"


class BuildNative(build_py):
    """Builds libquindle.so with CMake into the package."""

    def run(self):
        super().run()
        build = here / "build" / "native"
        configure = ["cmake", "-S", str(native), "-B", str(build),
                     "-DCMAKE_BUILD_TYPE=Release",
                     "-DQUINDLE_VERSION=" + (here / "VERSION").read_text(
                         encoding="utf-8").strip()]
        if os.environ.get("QUINDLE_WERROR", "").upper() in ("1", "ON", "YES",
                                                            "TRUE"):
            configure.append("-DQUINDLE_WERROR=ON")
        subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
        jobs = os.environ.get("QUINDLE_BUILD_JOBS", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "-j", jobs],
                       check=True, stdout=subprocess.DEVNULL)
        target = Path(self.build_lib) / "quindle"
        target.mkdir(parents=True, exist_ok=True)
        for library in bundled(build):
            shutil.copy(library, target / library.name)


def bundled(folder):
    """libquindle.so and what goes beside it: the shared libraries it
    carries and their licences."""
    return [folder / library_name, *sorted(folder.glob("libsimdjson.*"))]


def needed_glibc(libraries):
    """The newest GLIBC_2.N symbol version `libraries` ask for."""
    versions = [int(v) for library in libraries if library.suffix != ".LICENSE"
                for v in re.findall(rb"GLIBC_2\.([0-9]+)",
                                    library.read_bytes())]
    return max(versions, default=17)


class Wheel(bdist_wheel):
    """A wheel for every Python 3: no extension module, one C library."""

    def finalize_options(self):
        super().finalize_options()
        self.root_is_pure = False

    def get_tag(self):
        folder = Path(self.bdist_dir) / "quindle"
        if not (folder / library_name).exists():
            folder = here / "build" / "native"
        machine = platform.machine()
        return ("py3", "none",
                f"manylinux_2_{needed_glibc(bundled(folder))}_{machine}")


class NativeDistribution(Distribution):
    """Its files go where compiled ones go, though none is an extension."""

    def has_ext_modules(self):
        return True


setup(
    distclass=NativeDistribution,
    version=(here / "VERSION").read_text(encoding="utf-8").strip(),
    cmdclass={"build_py": BuildNative, "bdist_wheel": Wheel},
)
