# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# Every column a result adds, and the counts: a label is any other column.
figure_columns <- c(
  "T_mbit", "I_mbit", "R_mbit", "convergence", "iterations", "error",
  "T_se", "I_se", "G2", "p", "T_mm", "T_lo", "T_hi", "I_lo", "I_hi", "R_lo",
  "R_hi", "T_pct_lo", "T_pct_hi", "I_pct_lo", "I_pct_hi", "R_pct_lo",
  "R_pct_hi", "seed"
)
count_column_names <- c("ui", "ug", "ig", "uig", "u", "i", "g", "other",
                        "unplaced")

label_columns <- function(x) {
  header <- names(x)
  header[!header %in% figure_columns &
           !tolower(trimws(header)) %in% count_column_names]
}

# A column of `x`, or NA for each of its `rows` where it has none.
column_or_na <- function(x, name, rows) {
  if (name %in% names(x)) as.double(x[[name]]) else rep(NA_real_, rows)
}

needs_tables <- function(x, function_name) {
  if (!is.data.frame(x) || !"T_mbit" %in% names(x)) {
    stop(sprintf(paste(
      "%s() takes a result of quindle_tables(), quindle_records() or",
      "quindle_openalex() with the actors U, I and G, or of",
      "quindle_compare(); quindle_measures() gives tables of more actors",
      "one row a figure."
    ), function_name), call. = FALSE)
  }
}

# `result` as a tibble where `x` is one; a plain data frame otherwise.
as_frame_of <- function(result, x) {
  if (inherits(x, "tbl_df")) class(result) <- c("tbl_df", "tbl", "data.frame")
  result
}

#' A result in the names of model summaries: one row a table and figure
#'
#' Gives a result of [quindle_tables()], [quindle_records()] or
#' [quindle_openalex()] in the long form and the column names of tidy model
#' summaries (those of the broom and generics packages), ready for
#' `ggplot2` or a table of estimates. `quindle_glance()` gives one row a
#' table. A result of [quindle_compare()] is tidied by `generics::tidy()`
#' and `broom::tidy()` as well; the results of the other functions are
#' plain data frames (a tibble or data.table as it came), which those
#' generics do not take, so call `quindle_tidy()` on them.
#'
#' @param x A result of [quindle_tables()], [quindle_records()] or
#'   [quindle_openalex()] (of the actors U, I and G; with or without
#'   `uncertainty` and `bootstrap`), or of [quindle_compare()].
#' @param ... Not used; for the generics' methods.
#' @return `quindle_tidy()`: a data frame (a tibble where `x` is one) with
#'   the label columns of `x` (every column but the counts and the figures,
#'   such as `year`, keeping their types), then `term` (`"T"`, `"I"` or
#'   `"R"`), `estimate` (the figure, millibits), `std.error` (`T_se`,
#'   `I_se`; none for R), `statistic` and `p.value` (`G2` and `p`, the test
#'   of I) and `conf.low` and `conf.high` (the bootstrap's BCa interval).
#'   A figure `x` does not hold is `NA`; a table that could not be computed
#'   keeps its three rows, `NA`, and `quindle_glance()` gives its error. Of
#'   a comparison: one row a pair, `term` `"difference"`, `estimate`,
#'   `std.error`, `statistic` (z), `p.value`, `conf.low` and `conf.high`.
#'
#'   `quindle_glance()`: one row a table, the label columns, then
#'   `statistic` (`G2`, the likelihood-ratio statistic of I; `NA` without
#'   `uncertainty = TRUE`), `p.value`, `df` (1, the test's degrees of
#'   freedom), `convergence`, `iterations` and `error`.
#' @export
#' @examples
#' papers <- data.frame(
#'   year = c(2020, 2021),
#'   UI = c(51, 62), UG = c(120, 131), IG = c(8, 11), UIG = c(14, 19),
#'   U = c(880, 910), I = c(40, 38), G = c(75, 80), other = c(3, 2)
#' )
#' result <- quindle_tables(papers, uncertainty = TRUE)
#' quindle_tidy(result)
#' quindle_glance(result)
#' quindle_tidy(quindle_compare(result[1, ], result[2, ]))
quindle_tidy <- function(x, ...) {
  if (inherits(x, "quindle_comparison")) {
    rows <- length(x$difference)
    return(data.frame(
      term = rep("difference", rows), estimate = x$difference,
      std.error = x$se, statistic = x$z, p.value = x$p, conf.low = x$lo,
      conf.high = x$hi, row.names = NULL, stringsAsFactors = FALSE
    ))
  }
  needs_tables(x, "quindle_tidy")
  frame <- as.data.frame(x)
  rows <- nrow(frame)
  labels <- label_columns(frame)
  long <- frame[rep(seq_len(rows), each = 3L), labels, drop = FALSE]
  row.names(long) <- NULL
  # Each table's T, I and R in turn: the matrix's rows are the terms.
  interleave <- function(t, i, r) as.vector(rbind(t, i, r))
  na <- rep(NA_real_, rows)
  get <- function(name) column_or_na(frame, name, rows)
  long$term <- rep(c("T", "I", "R"), times = rows)
  long$estimate <- interleave(get("T_mbit"), get("I_mbit"), get("R_mbit"))
  long$std.error <- interleave(get("T_se"), get("I_se"), na)
  long$statistic <- interleave(na, get("G2"), na)
  long$p.value <- interleave(na, get("p"), na)
  long$conf.low <- interleave(get("T_lo"), get("I_lo"), get("R_lo"))
  long$conf.high <- interleave(get("T_hi"), get("I_hi"), get("R_hi"))
  as_frame_of(long, x)
}

#' @rdname quindle_tidy
#' @export
quindle_glance <- function(x, ...) {
  needs_tables(x, "quindle_glance")
  frame <- as.data.frame(x)
  rows <- nrow(frame)
  one <- frame[, label_columns(frame), drop = FALSE]
  one$statistic <- column_or_na(frame, "G2", rows)
  one$p.value <- column_or_na(frame, "p", rows)
  one$df <- rep(1L, rows)
  one$convergence <- column_or_na(frame, "convergence", rows)
  one$iterations <- if ("iterations" %in% names(frame)) {
    as.integer(frame$iterations)
  } else {
    rep(NA_integer_, rows)
  }
  one$error <- if ("error" %in% names(frame)) {
    as.character(frame$error)
  } else {
    rep(NA_character_, rows)
  }
  as_frame_of(one, x)
}

#' @exportS3Method generics::tidy
tidy.quindle_comparison <- function(x, ...) quindle_tidy(x, ...)
