# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
library(testthat)
library(quindle)

test_check("quindle")
