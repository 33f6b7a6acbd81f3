# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""The Python package's reference site, made by Sphinx from the package's
own docstrings (scripts/reference-sites builds it, offline)."""

import quindle

project = "quindle"
author = "The Quindle developers"
copyright = "The Quindle developers"
version = release = quindle.__version__

extensions = ["sphinx.ext.autodoc", "sphinx.ext.napoleon",
              "sphinx.ext.doctest"]
# The docstrings are written in Google's style (Args:, Returns:, Raises:).
napoleon_google_docstring = True
napoleon_numpy_docstring = False
autodoc_member_order = "bysource"
autodoc_typehints = "description"
# No theme or font from the network: Sphinx's own theme, as installed.
html_theme = "alabaster"
html_theme_options = {"description": "T(uig), I and R in millibits",
                      "show_powered_by": False}
html_show_sourcelink = False
exclude_patterns = ["_build"]
