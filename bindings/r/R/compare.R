# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

#' Compare T(uig) of two groups: the difference, its standard error and test
#'
#' Is T of one year (or country, or field) different from T of another, more
#' than chance would make it? Compares the tables of `x` with those of `y`
#' from the figures [quindle_tables()], [quindle_records()] and
#' [quindle_openalex()] give with `uncertainty = TRUE`: each table's T
#' (`T_mbit`) and its standard error by the delta method (`T_se`).
#'
#' The two tables are read as independent samples, as two years or two
#' countries of different papers are: the difference is T of `x` minus T of
#' `y`, its standard error is `sqrt(T_se_x^2 + T_se_y^2)`, `z` is the
#' difference over that standard error and `p` the two-sided p of `z` in the
#' standard normal distribution, `2 * pnorm(-abs(z))`. `lo` and `hi` are the
#' normal interval of the difference at `level`. Tables that share papers
#' (a year and the whole period it lies in) are not independent, and the
#' test does not hold for them. The figures are computed by the same C++ as
#' Python's `quindle.compare()`, to the last bit.
#'
#' Row r of `x` is compared with row r of `y`; a side of one row is compared
#' with every row of the other, such as one year against every year.
#'
#' @param x,y Rows of a result computed with `uncertainty = TRUE`: a data
#'   frame (one row or many), or a list or named vector holding `T_mbit`
#'   and `T_se`. Only those two are read.
#' @param level The interval's level, between 0 and 1.
#' @return A data frame of class `quindle_comparison`, one row a pair of
#'   tables, its row names those of the side of many rows: `T_x` and `T_y`,
#'   the two T; `difference`, `se`, `lo` and `hi`, in millibits to two
#'   decimals; `z`; `p`; and `error`, why figures are `NA` (a side without
#'   T or without a standard error), or `NA`. [quindle_tidy()] gives it in
#'   the names of model summaries, as do `generics::tidy()` and
#'   `broom::tidy()`.
#'
#'   An R error for a side without the column `T_mbit` or `T_se`, numbers
#'   of rows that pair in neither way, or a level out of range.
#' @seealso [quindle_tables()] with `uncertainty = TRUE` for the standard
#'   errors compared.
#' @export
#' @examples
#' papers <- data.frame(
#'   year = c(2020, 2021, 2022),
#'   UI = c(51, 62, 70), UG = c(120, 131, 140), IG = c(8, 11, 9),
#'   UIG = c(14, 19, 25), U = c(880, 910, 960), I = c(40, 38, 45),
#'   G = c(75, 80, 77), other = c(3, 2, 0)
#' )
#' result <- quindle_tables(papers, uncertainty = TRUE)
#' # 2020 against 2022.
#' quindle_compare(result[result$year == 2020, ], result[result$year == 2022, ])
#' # 2020 against every year.
#' quindle_compare(result[1, ], result)
#'
#' # The figures by hand.
#' quindle_compare(list(T_mbit = -170.93, T_se = 12.34),
#'                 list(T_mbit = -150.10, T_se = 9.87))
quindle_compare <- function(x, y, level = 0.95) {
  if (!is.numeric(level) || length(level) != 1) {
    stop("level must be one number, between 0 and 1.", call. = FALSE)
  }
  sides <- list(x = compared_side(x, "x"), y = compared_side(y, "y"))
  figures <- .compare(sides$x$T_mbit, sides$x$T_se, sides$y$T_mbit,
                      sides$y$T_se, as.double(level))
  rows <- length(figures$difference)
  spread <- function(values) if (length(values) == 1) rep(values, rows) else values
  result <- c(list(T_x = spread(sides$x$T_mbit), T_y = spread(sides$y$T_mbit)),
              figures)
  names <- if (!is.null(sides$x$names) && length(sides$x$names) == rows) {
    sides$x$names
  } else if (!is.null(sides$y$names) && length(sides$y$names) == rows) {
    sides$y$names
  }
  structure(result, class = c("quindle_comparison", "data.frame"),
            row.names = if (is.null(names)) .set_row_names(rows) else names)
}

# T_mbit and T_se of one side (NULL for a column it lacks) as doubles, and
# its row names when it is a data frame.
compared_side <- function(side, name) {
  if (is.data.frame(side)) {
    names <- row.names(side)
    side <- as.list(side)
  } else if (is.list(side) || (is.numeric(side) && !is.null(names(side)))) {
    names <- NULL
    side <- as.list(side)
  } else {
    stop(sprintf(paste(
      "%s must be rows of a result: a data frame, or a list or named",
      "vector holding T_mbit and T_se."
    ), name), call. = FALSE)
  }
  column <- function(label) {
    values <- side[[label]]
    if (is.null(values)) return(NULL)
    if (is.logical(values) && all(is.na(values))) {
      values <- as.double(values)
    }
    if (!is.numeric(values)) {
      stop(sprintf("%s's %s holds values of class %s, which are not numbers.",
                   name, label, class(values)[1]), call. = FALSE)
    }
    as.double(values)
  }
  list(T_mbit = column("T_mbit"), T_se = column("T_se"), names = names)
}
