# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# A frame of tables from rows of eight counts in the order UI, UG, IG, UIG,
# U, I, G, other.
tables_of <- function(...) {
  rows <- list(...)
  counts <- lapply(seq_len(8), function(k) sapply(rows, `[[`, k))
  names(counts) <- c("UI", "UG", "IG", "UIG", "U", "I", "G", "other")
  as.data.frame(counts, stringsAsFactors = FALSE)
}

result_columns <- c("T_mbit", "I_mbit", "R_mbit", "convergence", "iterations",
                    "error")

test_that("a table's figures are the calculator's, to the last bit", {
  # The figures quindle-tables writes for this table.
  r <- quindle_run(UI = 10, UG = 20, IG = 30, UIG = 40, U = 50, I = 60,
                   G = 70, other = 80)
  expect_identical(r$T_mbit, -67.85)
  expect_identical(r$I_mbit, 68.21)
  expect_identical(r$R_mbit, 0.36)
  expect_identical(r$convergence, 9.716605620310736e-07)
  expect_identical(r$iterations, 3L)
  expect_identical(r$error, NA_character_)
})

test_that("the count columns are found by name, and every other column stays", {
  frame <- data.frame(
    label = c("a", "b"), " ui " = c(10, 1), Ug = c(20, 2), iG = 30,
    UIG = 40, u = 50, i = 60, g = 70, OTHER = 80, year = 2020:2021,
    check.names = FALSE
  )
  out <- quindle_tables(frame)
  expect_identical(names(out), c(names(frame), result_columns))
  expect_identical(out[names(frame)], frame)
  expect_identical(out$T_mbit[1], -67.85)
  expect_type(out$T_mbit, "double")
  expect_type(out$convergence, "double")
  expect_type(out$iterations, "integer")
  expect_type(out$error, "character")

  # Running it again replaces the figures rather than adding more columns.
  expect_identical(quindle_tables(out), out)
})

test_that("numbers, texts, integers and factors give the same tables", {
  texts <- tables_of(
    c("12", "3", "0.1", "16777216", "7", "1e3", "2", "-1"),
    c("1.5", "2", "0.25", "4", "5", "6", "7", "8"),
    c("", "1", "1", "1", "", "", "", "")
  )
  numbers <- tables_of(
    c(12, 3, 0.1, 16777217, 7, 1000, 2, -1),
    c(1.5, 2, 0.25, 4, 5, 6, 7, 8),
    c(NA, 1, 1, 1, NA, NA, NA, NA)
  )
  expect_type(numbers$UI, "double")
  figures <- function(frame) {
    quindle_tables(frame, missing = "zero")[result_columns]
  }
  expected <- figures(texts)
  expect_true(all(is.na(expected$error)))
  expect_identical(figures(numbers), expected)

  integers <- texts
  integers$UG <- c(3L, 2L, 1L)
  expect_identical(figures(integers), expected)
  factors <- texts
  factors[] <- lapply(texts, factor)
  expect_identical(figures(factors), expected)
})

test_that("NA is a missing count, in every kind of column", {
  frame <- tables_of(c("1", "2", "7", "4", "5", "3", "6", "0"),
                     c("1", "2", "7", "4", "5", "3", "6", "0"))
  frame$UI <- c(NA, 1)
  frame$G <- c(NA_character_, "6")
  frame$other <- c(0L, NA_integer_)
  expect_warning(
    out <- quindle_tables(frame, missing = "na"),
    paste0("^2 rows have a missing count and no figures \\(its error ",
           "names the count\\); missing = \"zero\" reads a missing count ",
           "as 0\\.$")
  )
  expect_identical(out$error, c("UI and G are missing.", "other is missing."))
  expect_true(all(is.na(unlist(out[c("T_mbit", "I_mbit", "R_mbit",
                                     "convergence", "iterations")]))))
  expect_identical(quindle_run(UI = NA, UG = 1, missing = "na")$error,
                   "UI is missing.")
  expect_error(quindle_tables(frame, missing = "blank"), "should be one of")
})

test_that("with missing = \"zero\", NA is a blank field, in every kind of column", {
  blank <- quindle_run(UI = "", UG = " ", IG = "7", UIG = "", U = "5",
                       I = "3", G = "", other = "")
  expected <- blank[result_columns]
  expect_identical(quindle_run(IG = 7, U = 5, I = 3)[result_columns], expected)
  expect_identical(
    quindle_run(UI = NA_real_, UG = NA_character_, IG = 7L, UIG = NA_integer_,
                U = "5", I = 3, G = NA, other = factor(NA),
                missing = "zero")[result_columns],
    expected
  )
  # A frame's column of nothing but NA is logical.
  frame <- tables_of(c("", "", "7", "", "5", "3", "", ""))
  frame$UI <- NA
  expect_identical(quindle_tables(frame, missing = "zero")[result_columns],
                   expected)
})

test_that("a refused row is no R error: its error says why, naming the column", {
  frame <- tables_of(
    c("1,5", "3", "", "1", "7", "8", "9", ""),
    c("12", "3", "", "1", "7", "8", "9", ""),
    c("", "", "", "", "", "", "", ""),
    c("abc", "3", "", "1", "7", "8", "9", "")
  )
  names(frame)[1] <- "ui"
  expect_warning(out <- quindle_tables(frame), "tables could not be computed")
  expect_identical(out$error[1],
                   "ui: \"1,5\" is not a number. Use '.' as the decimal point.")
  expect_identical(out$error[2], NA_character_)
  expect_identical(out$error[3], "Every count is missing.")
  expect_identical(out$error[4], "ui: \"abc\" is not a number.")
  refused <- c(1, 3, 4)
  for (column in c("T_mbit", "I_mbit", "R_mbit", "convergence", "iterations")) {
    expect_true(all(is.na(out[[column]][refused])), info = column)
  }
  expect_false(anyNA(out[2, result_columns[1:5]]))
})

test_that("NaN, infinite numbers and numbers beyond a float are refused", {
  cases <- list(
    list(NaN, "UIG: \"nan\" is not a number."),
    list(Inf, "UIG: \"inf\" is not a number."),
    list(-Inf, "UIG: \"-inf\" is not a number."),
    list(1e39, "UIG: \"1e+39\" is beyond the range of numbers a count can hold."),
    list(-1e-50, "UIG: \"-1e-50\" is beyond the range of numbers a count can hold.")
  )
  for (case in cases) {
    r <- quindle_run(UI = 1, UIG = case[[1]], U = 2)
    expect_identical(r$error, case[[2]])
    expect_true(is.na(r$T_mbit))
    expect_true(is.na(r$iterations))
  }
  # The largest float itself is a count.
  expect_true(is.na(quindle_run(UI = 1, UIG = 3.4028234663852886e38)$error))
})

test_that("a fitting that cannot settle shows T and convergence, not I or R", {
  # Cycles from its fourth iteration; the second runs all ten million
  # iterations (a quarter of a second).
  out <- suppressWarnings(quindle_tables(tables_of(
    c("", "", "1", "", "-1", "-1", "", ""),
    c("-9", "", "-1", "-20", "12", "", "", "-14")
  )))
  expect_identical(out$T_mbit, c(-2000, 807.3))
  expect_identical(out$convergence, c(0.5, 0.37500000291666696))
  expect_identical(out$iterations, c(5L, 10000000L))
  expect_true(all(is.na(out$I_mbit)) && all(is.na(out$R_mbit)))
  expect_match(out$error[1], "repeats the same values")
  expect_identical(out$error[2], paste(
    "The fitting did not settle after 10,000,000 iterations; the last",
    "convergence value was 0.375000002916667. Negative counts can keep it",
    "from settling."
  ))
})

test_that("a frame with no rows gets the six columns, empty", {
  frame <- tables_of(c(1, 2, 3, 4, 5, 6, 7, 8))[0, ]
  out <- quindle_tables(frame)
  expect_identical(nrow(out), 0L)
  expect_identical(names(out), c(names(frame), result_columns))
  expect_identical(out$T_mbit, double())
  expect_identical(out$iterations, integer())
  expect_identical(out$error, character())
})

test_that("a frame that cannot be understood is an R error naming the fault", {
  frame <- tables_of(c(1, 2, 3, 4, 5, 6, 7, 8))
  expect_error(quindle_tables(frame[names(frame) != "UIG"]),
               "no column is named UIG", fixed = TRUE)
  expect_error(quindle_tables(frame[c("UI", "UG", "IG")]),
               "no columns are named UIG, U, I, G and other", fixed = TRUE)
  doubled <- cbind(frame, ug = 3)
  expect_error(quindle_tables(doubled),
               "more than one column is named UG (columns 2 and 9)",
               fixed = TRUE)
  expect_error(quindle_tables(data.frame(x = 1)),
               "no column is named UI, UG, IG, UIG, U, I, G or other",
               fixed = TRUE)

  bad <- list(
    list(I(list(1)), "column \"G\" holds lists"),
    list(TRUE, "column \"G\" holds TRUE and FALSE values"),
    list(as.Date("2024-01-01"), "column \"G\" holds values of class Date"),
    list(1i, "column \"G\" holds complex numbers")
  )
  for (case in bad) {
    wrong <- frame
    wrong$G <- case[[1]]
    expect_error(quindle_tables(wrong), case[[2]], fixed = TRUE)
  }
  expect_error(quindle_tables(as.list(frame)), "data must be a data frame")
  expect_error(quindle_run(UI = c(1, 2)), "UI must be one count")
})

test_that("a frame computed on several threads gives the rows in their order", {
  tables <- list(
    c("10", "20", "30", "40", "50", "60", "70", "80"),
    c("", "", "1", "", "-1", "-1", "", ""),
    c("x", "1", "1", "1", "1", "1", "1", "1"),
    c("1", "1", "1", "", "", "", "", ""),
    c("3", "1", "4", "1", "5", "9", "2", "6")
  )
  # Many quick tables and one slow one, in ranges of rows across threads.
  frame <- do.call(tables_of, tables[c(rep_len(c(1, 2, 3, 5), 400), 4)])
  one <- suppressWarnings(quindle_tables(frame, threads = 1))
  expect_identical(suppressWarnings(quindle_tables(frame, threads = 2)), one)
  for (k in seq_along(tables)) {
    alone <- suppressWarnings(quindle_tables(do.call(tables_of, tables[k])))
    rows <- which(frame$UI == tables[[k]][1])
    expect_identical(as.list(unique(one[rows, result_columns])),
                     as.list(alone[result_columns]))
  }
})

test_that("threads is one whole number, 0 or more", {
  frame <- tables_of(c("1", "2", "7", "4", "5", "3", "6", "0"))
  for (threads in list(Inf, 1.5, -1, NA, "2", c(1, 2))) {
    expect_error(quindle_tables(frame, threads = threads),
                 "threads must be one whole number, 0 or more",
                 info = deparse(threads))
  }
  expect_no_warning(quindle_tables(frame, threads = 2))
})

test_that("tables that cannot be computed are counted in a warning", {
  frame <- tables_of(c("1,5", "2", "7", "4", "5", "3", "6", "0"),
                     c("1", "2", "7", "4", "5", "3", "6", "0"))
  expect_warning(out <- quindle_tables(frame),
                 "^1 of 2 tables could not be computed in full; the column error says why\\.$")
  expect_match(out$error[1], "UI")
  expect_no_warning(quindle_run(UI = "1,5"))
})

test_that("integer64 counts are read by their digits", {
  skip_if_not_installed("bit64")
  frame <- tables_of(c("1", "2", "7", "4", "5", "3", "6", "0"))
  wide <- frame
  wide$U <- bit64::as.integer64("5")
  expect_identical(quindle_tables(wide)[result_columns],
                   quindle_tables(frame)[result_columns])
})

test_that("a tibble and a data.table come back as they went in", {
  frame <- tables_of(c("1", "2", "7", "4", "5", "3", "6", "0"))
  skip_if_not_installed("data.table")
  table <- data.table::as.data.table(frame)
  expect_no_warning(out <- quindle_tables(table))
  expect_s3_class(out, "data.table")
  expect_false("T_mbit" %in% names(table))
  expect_no_warning(data.table::set(out, j = "T2", value = out$T_mbit * 2))
  skip_if_not_installed("tibble")
  expect_s3_class(quindle_tables(tibble::as_tibble(frame)), "tbl_df")
})
