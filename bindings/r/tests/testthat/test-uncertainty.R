# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# How sure the figures are: the columns of uncertainty, bootstrap, level and
# seed against quindle-tables' --uncertainty, --bootstrap, --level and
# --seed, the tables numbered as the tool numbers them on any number of
# threads, and the arguments refused in the package's words.

sure_columns <- c("T_se", "I_se", "G2", "p", "T_mm", "T_lo", "T_hi", "I_lo",
                  "I_hi", "R_lo", "R_hi", "T_pct_lo", "T_pct_hi", "I_pct_lo",
                  "I_pct_hi", "R_pct_lo", "R_pct_hi", "seed")

# Every column of `ours` as the tool writes it: 15 significant digits, empty
# where absent. Returns how many values were shown.
expect_columns_as_tool <- function(ours, theirs, columns) {
  expect_identical(nrow(ours), nrow(theirs))
  shown <- 0
  for (column in columns) {
    expect_type(ours[[column]], "double")
    mine <- as_tool_text(ours[[column]])
    expect_identical(mine, theirs[[column]], info = column)
    shown <- shown + sum(mine != "")
  }
  shown
}

test_that("the same seed gives the tool's intervals on 1 and 2 threads", {
  skip_if(Sys.getenv("QUINDLE_TABLES") == "", "QUINDLE_TABLES is not set")
  set.seed(20261230)
  n <- 300
  tables <- as.data.frame(lapply(
    stats::setNames(nm = c("UI", "UG", "IG", "UIG", "U", "I", "G", "other")),
    function(name) {
      values <- as.character(sample(0:60, n, replace = TRUE))
      values[stats::runif(n) < 0.05] <- "0"
      values
    }))
  # Refused tables still count in the numbering of the rows after them.
  tables$UI[seq(7, n, by = 10)] <- "abc"
  theirs <- tool_output(tables, c("--uncertainty", "--bootstrap", "200",
                                    "--level", "0.9", "--seed", "987654321"))
  for (threads in 1:2) {
    # The refused tables are counted in a warning.
    ours <- suppressWarnings(
      quindle_tables(tables, threads = threads, uncertainty = TRUE,
                     bootstrap = 200, level = 0.9, seed = 987654321))
    expect_identical(utils::tail(names(ours), length(sure_columns) + 1),
                     c(sure_columns, "error"))
    expect_gt(expect_columns_as_tool(ours, theirs, sure_columns),
              200 * length(sure_columns))
  }
  other <- suppressWarnings(
    quindle_tables(tables, bootstrap = 200, level = 0.9, seed = 1))
  expect_false(identical(other$T_lo, ours$T_lo))
})

test_that("records give the tool's intervals group by group", {
  skip_if(Sys.getenv("QUINDLE_TABLES") == "", "QUINDLE_TABLES is not set")
  set.seed(20261231)
  n <- 3000
  papers <- data.frame(
    year = sample(c("2019", "2020", "2021", "2022"), n, replace = TRUE),
    U = as.integer(stats::runif(n) < 0.7), I = as.integer(stats::runif(n) < 0.3),
    G = as.integer(stats::runif(n) < 0.2))
  theirs <- tool_output(papers, c("--records", "--by", "year",
                                    "--uncertainty", "--bootstrap", "300",
                                    "--seed", "42"))
  ours <- quindle_records(papers, by = "year", uncertainty = TRUE,
                          bootstrap = 300, seed = 42)
  expect_identical(as.character(ours$year), theirs$year)
  expect_identical(expect_columns_as_tool(ours, theirs, sure_columns),
                   4 * length(sure_columns))
})

test_that("only the columns asked for are added, before error", {
  counts <- data.frame(UI = 20, UG = 7, IG = 10, UIG = 14, U = 29, I = 28,
                       G = 114, other = 48)
  expect_false(any(sure_columns %in% names(quindle_tables(counts))))
  tested <- quindle_tables(counts, uncertainty = TRUE)
  expect_identical(utils::tail(names(tested), 6), c(sure_columns[1:5], "error"))
  expect_equal(tested$G2, 20.305, tolerance = 1e-4)
  booted <- quindle_records(data.frame(U = c(1, 1, 0, 0, 1), I = c(1, 0, 1, 0, 1),
                                       G = c(0, 1, 1, 1, 1)), bootstrap = 100)
  expect_identical(utils::tail(names(booted), 14), c(sure_columns[6:18], "error"))
  expect_identical(booted$seed, 1)
})

test_that("arguments out of range are refused in the package's words", {
  counts <- data.frame(UI = 1, UG = 1, IG = 1, UIG = 1, U = 1, I = 1, G = 1,
                       other = 1)
  papers <- data.frame(U = 1, I = 0, G = 1)
  cases <- list(
    list(list(bootstrap = 5), "bootstrap is the number of resamples of each table"),
    list(list(bootstrap = 2000.5), "bootstrap is the number of resamples"),
    list(list(bootstrap = 100, level = 1.5), "level is a share between 0 and 1"),
    list(list(bootstrap = 100, seed = -1), "seed is a whole number from 0 to"),
    list(list(bootstrap = 100, seed = 2^53), "seed is a whole number from 0 to"),
    list(list(seed = 7), "seed is the seed of the bootstrap: give bootstrap too"),
    list(list(bootstrap = "2000"), "bootstrap must be one number"),
    list(list(uncertainty = NA), "uncertainty must be TRUE or FALSE")
  )
  for (case in cases) {
    expect_error(do.call(quindle_tables, c(list(counts), case[[1]])),
                 case[[2]], fixed = TRUE)
    expect_error(do.call(quindle_records, c(list(papers), case[[1]])),
                 case[[2]], fixed = TRUE)
  }
})
