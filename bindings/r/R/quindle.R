# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

#' Quindle: T(uig), I and R of university, industry and government counts
#'
#' Adds to every row of a data frame of tables the figures the Quindle
#' calculator shows for it, to the last bit: T(uig), the mutual information
#' in three dimensions, I (ABC->AB:AC:BC), the divergence of the table from
#' the table fitted to its three two-way margins, R = T + I, all in
#' millibits, and the convergence value of the fitting's last iteration. The
#' calculation is the calculator's own C++, compiled into the package.
#'
#' @seealso [quindle_tables()] for a data frame of tables, [quindle_run()]
#'   for one table.
#' @keywords internal
#' @useDynLib quindle, .registration = TRUE
#' @importFrom Rcpp sourceCpp
"_PACKAGE"

# The eight counts in the order the researcher names them.
named_order <- c("UI", "UG", "IG", "UIG", "U", "I", "G", "other")

# A count column as numbers or text for the C++ side, or an R error naming
# the column when it holds something no count can be read from.
count_values <- function(x, name, rows) {
  refuse <- function(what) {
    stop(sprintf(
      "column %s holds %s, which are no counts: give the counts as numbers or as text.",
      encodeString(name, quote = "\""), what
    ), call. = FALSE)
  }
  if (!is.null(dim(x))) refuse("a matrix or table of values")
  if (is.factor(x)) return(as.character(x))
  # 64-bit whole numbers (bit64, as databases give them) by their digits.
  if (inherits(x, "integer64")) return(integer64_digits(x, name))
  if (is.logical(x) && !is.object(x)) {
    # A column of nothing but NA is R's logical NA: missing counts.
    if (all(is.na(x))) return(rep(NA_character_, length(x)))
    refuse("TRUE and FALSE values")
  }
  if (is.object(x) && !inherits(x, "AsIs")) {
    refuse(sprintf("values of class %s", class(x)[1]))
  }
  if (is.character(x) || is.double(x) || is.integer(x)) {
    return(as.vector(unclass(x)))
  }
  refuse(switch(typeof(x),
    list = "lists",
    complex = "complex numbers",
    raw = "raw bytes",
    paste("values of type", typeof(x))
  ))
}

# A bit64::integer64 column as the digits of its whole numbers (NA where
# missing). Its values are doubles only in their bits: as.character()
# reads them so only where bit64's methods are loaded, which loading its
# namespace does, attached or not.
integer64_digits <- function(x, name) {
  if (!requireNamespace("bit64", quietly = TRUE)) {
    stop(sprintf(
      "column %s holds bit64's 64-bit whole numbers: install the package bit64 to read them.",
      encodeString(name, quote = "\"")
    ), call. = FALSE)
  }
  as.character(x)
}

#' T(uig), I and R for every table of a data frame
#'
#' Computes the figures of every row of `data`, one table a row, exactly as
#' the Quindle calculator computes them from the same eight counts.
#'
#' The eight count columns are found by their names `UI`, `UG`, `IG`, `UIG`,
#' `U`, `I`, `G` and `other`, in any order, letter case and surrounding white
#' space ignored; every other column is left as it is.
#'
#' A count column may hold numbers or text:
#' * A text is read exactly as the calculator reads a typed count: one
#'   decimal number with `.` as the decimal point, optionally signed and with
#'   an exponent, white space around it ignored; a blank text is 0.
#' * A number is taken as the 32-bit float nearest to it, as the calculator
#'   holds every count. For every whole number below 2^24 (16,777,216) that
#'   is the number itself, the same as typing it; 16777217 is taken as
#'   16777216, and 0.1 as the float nearest to 0.1, just as typing `0.1`.
#' * `NA` (a blank cell, as `read.csv()` reads an empty field of a column
#'   of numbers) is read as 0, as `quindle-tables`, the calculator and a
#'   spreadsheet read an empty cell, and one warning says how many rows had
#'   one, naming the first rows and the count columns. With
#'   `missing = "na"` it is a count no one knows instead: its row gets no
#'   figures, its `error` names the missing count ("UI is missing."), and
#'   one warning says how many rows were left without figures. `NaN` and
#'   infinite numbers are refused, as are numbers beyond the range of a
#'   32-bit float.
#' * A factor is read as its labels.
#'
#' A table whose counts cannot be computed (a count that is not a number,
#' counts that add up to zero, a fitting that never settles, ...) is not an
#' R error: its `error` column says why, in the calculator's own sentence, and
#' names a refused count by its column. The figures the calculator would still
#' show (T(uig), and the last convergence value, of a fitting that cannot
#' settle) are kept; the others are `NA`.
#'
#' Large frames are computed on every core.
#'
#' @param data A data frame with the eight count columns and any others.
#' @param threads Threads to compute with, a whole number; 0, the default,
#'   uses every core. The option `quindle.threads` sets another default.
#' @param missing What a missing count (`NA`) is: `"zero"`, the default,
#'   reads it as 0, with a warning naming the rows; `"na"` leaves its row
#'   without figures.
#' @param uncertainty `TRUE` adds how sure T and I are: `T_se` and `I_se`,
#'   their standard errors by the delta method; `G2` and `p`, the
#'   likelihood-ratio test of I (1 degree of freedom); and `T_mm`, T with the
#'   Miller-Madow correction of its bias; all in millibits but `p`.
#' @param bootstrap `NULL`, the default, for no bootstrap; or B, the
#'   resamples of each table (100 to 10000000; 2000 is usual), which adds
#'   the BCa intervals `T_lo`, `T_hi`, `I_lo`, `I_hi`, `R_lo`, `R_hi`, the
#'   percentile intervals `T_pct_lo`, `T_pct_hi`, `I_pct_lo`, `I_pct_hi`,
#'   `R_pct_lo`, `R_pct_hi`, and the `seed`.
#' @param level The intervals' level, between 0 and 1.
#' @param actors The actors, three to six letters; `"UIG"`, the default,
#'   gives the columns above. With others, such as `"UIGP"`, `data` has a
#'   count column for every mix of them, named by the letters present in any
#'   order and letter case (`U`, `I`, `G`, `P`, `UI`, ..., `UIGP`) and
#'   `other`, and the figures are the columns `quindle-tables --actors`
#'   writes: the N-way co-information `T_UIGP_mbit`, `MR_mbit`, each triad's
#'   `T_UIG_mbit`, `I_UIG_mbit`, `R_UIG_mbit`, `convergence_UIG`,
#'   `iterations_UIG`, each pair's `MI_UP_mbit`, the fits' `I_mbit`, `G2`,
#'   `df`, `p`, `iterations`, `I2_mbit`, `G2_2`, `df_2`, `p_2`,
#'   `iterations_2`, then `TC_mbit`, `DTC_mbit`, `O_mbit`, `triads_by_T` and
#'   `error` (see "Four or more actors" in Quindle's README). `uncertainty`
#'   and `bootstrap` add their columns for each triad after its own, named
#'   after it (`T_se_UIP`, `G2_UIP`, `T_lo_UIP`, ...), and the `seed` before
#'   `error`.
#'   [quindle_measures()] gives them one row a measure.
#' @param seed The bootstrap's seed, a whole number from 0 to 2^53 - 1;
#'   `NULL` for 1. Each row's resamples come from the seed and the row's
#'   number, so the same seed gives the same intervals on any number of
#'   threads, and those `quindle-tables --bootstrap B --seed N` gives for the
#'   same tables in the same order.
#' @return `data` with six columns added (or replaced, where it already has
#'   them): `T_mbit`, `I_mbit` and `R_mbit`, the figures in millibits rounded
#'   to two decimals, and `convergence`, the convergence value of the last
#'   fitting iteration, all numeric and `NA` where the calculator shows no
#'   figure; `iterations`, the fitting iterations run (integer, `NA` where
#'   the calculation stopped before T(uig)); and `error`, why the table could
#'   not be computed, or `NA`. The columns `uncertainty` and `bootstrap`
#'   ask for (numeric, `NA` where absent) come before `error`. A tibble or a
#'   data.table is given back as one.
#'
#'   A warning says how many tables could not be computed in full, and
#'   another how many rows had a missing count read as 0 (or, with
#'   `missing = "na"`, left without figures).
#'
#'   An R error, naming the fault, only for a frame that cannot be
#'   understood: a count column missing, or two columns with the name of one
#'   count, or a count column that holds no counts (a list, TRUE/FALSE, dates),
#'   or `bootstrap`, `level` or `seed` out of range.
#' @seealso [quindle_run()] for a single table.
#' @export
#' @examples
#' # Papers of three years, counted by the mix of actors among their authors.
#' papers <- data.frame(
#'   year = c(2020, 2021, 2022),
#'   UI = c(51, 62, 70), UG = c(120, 131, 140), IG = c(8, 11, 9),
#'   UIG = c(14, 19, 25), U = c(880, 910, 960), I = c(40, 38, 45),
#'   G = c(75, 80, 77), other = c(3, 2, 0)
#' )
#' result <- quindle_tables(papers)
#' result[, c("year", "T_mbit", "I_mbit", "R_mbit")]
#' plot(result$year, result$T_mbit, type = "b", xlab = "Year",
#'      ylab = "T(uig), millibits")
#'
#' # Counts as text are read as typed; a refused one is named in `error`.
#' quindle_tables(data.frame(
#'   UI = c("12", "1,5"), UG = "3", IG = "", UIG = "1e2",
#'   U = "7", I = "8", G = "9", other = "0"
#' ))[, c("T_mbit", "error")]
#'
#' # A missing count is 0, as a blank cell; or, with missing = "na", not
#' # known, and its row has no figures.
#' counts <- data.frame(UI = c(10, NA), UG = 20, IG = 30, UIG = 40, U = 50,
#'                      I = 60, G = 70, other = 80)
#' quindle_tables(counts)$T_mbit
#' suppressWarnings(quindle_tables(counts, missing = "na"))$error
#'
#' # How sure T is: standard errors, and bootstrap intervals.
#' sure <- quindle_tables(papers, uncertainty = TRUE, bootstrap = 500,
#'                        seed = 2024)
#' sure[, c("year", "T_mbit", "T_se", "T_lo", "T_hi", "p")]
quindle_tables <- function(data, threads = getOption("quindle.threads", 0L),
                           missing = c("zero", "na"), uncertainty = FALSE,
                           bootstrap = NULL, level = 0.95, seed = NULL,
                           actors = "UIG") {
  compute_tables(data, threads, match.arg(missing), warn = TRUE,
                 request = uncertainty_request(uncertainty, bootstrap, level,
                                               seed),
                 actors = actors)
}

# The columns of tables of `actors` among `header`, as .actor_columns()
# gives them with those `request` asks of each triad; NULL for U, I and G,
# which have their columns of old, unless `always`. An R error for actors
# that cannot be.
actor_columns <- function(header, actors, always = FALSE,
                          request = uncertainty_request()) {
  if (identical(actors, "UIG") && !always) return(NULL)
  actor_letters(actors)
  found <- .actor_columns(header, actors, request$uncertainty,
                          request$bootstrap, request$level, request$seed)
  if (is.character(found)) stop(found, call. = FALSE)
  if (identical(found$letters, "UIG") && !always) return(NULL)
  if (nzchar(found$note)) warning(found$note, call. = FALSE)
  found
}

# The letters of `actors`, checked, in capitals; an R error for actors that
# cannot be.
actor_letters <- function(actors) {
  if (!is.character(actors) || length(actors) != 1 || is.na(actors)) {
    stop("actors must be one text of three to six letters, such as \"UIGP\".",
         call. = FALSE)
  }
  checked <- .actor_letters(actors)
  if (!is.null(checked$error)) stop(checked$error, call. = FALSE)
  checked$letters
}

# The figures of tables of the actors `found` names, wide or long, with the
# warnings they give.
compute_actors <- function(data, found, threads, missing, long_form,
                           request = uncertainty_request()) {
  header <- names(data)
  rows <- nrow(data)
  counts <- lapply(found$counts,
                   function(j) count_values(data[[j]], header[j], rows))
  results <- .compute_actors(counts, header[found$counts], found$letters,
                             threads, missing == "zero", long_form,
                             request$uncertainty, request$bootstrap,
                             request$level, request$seed)
  if (nzchar(results$warning)) warning(results$warning, call. = FALSE)
  if (nzchar(results$failed)) warning(results$failed, call. = FALSE)
  results$warning <- NULL
  results$failed <- NULL
  results
}

#' Every table's figures in the long form: one row a table and measure
#'
#' Computes the figures of every table of `data`, as [quindle_tables()] does,
#' and gives them one row a table and measure: the rows
#' `quindle-tables --actors LETTERS --long` writes for the same tables, the
#' shape plotting wants (`ggplot(aes(year, value, colour = subset))`).
#'
#' @param data A data frame of tables, as [quindle_tables()] takes it; a
#'   result of [quindle_tables()] or [quindle_records()] may be given as it
#'   is (`quindle_tables(data, actors = "UIGP") |> quindle_measures(actors =
#'   "UIGP")`), its figure columns being left out of the labels.
#' @param actors,threads,missing,uncertainty,bootstrap,level,seed As
#'   [quindle_tables()] takes them: the rows of each triad's standard errors,
#'   test, corrected T and intervals follow its own, measure `T_se`, `G2`,
#'   `T_lo`, ... and subset the triad, and the `seed` is the table's last
#'   row but its error.
#' @return A data frame (a tibble or a data.table when `data` is one), one
#'   row a table and measure: the table's labels (every column of `data` that
#'   is neither a count nor a figure column, keeping its type), `measure`
#'   (such as `T_mbit`, `MI_mbit`, `rank_by_T`), `subset` (the actors it is
#'   about, `UGP`, or a fit's model, `UI:UG:IG`), `value` (numeric) and
#'   `error`. A table that cannot be computed in full has a row of measure
#'   `error`, whose `value` is `NA` and whose `error` is the sentence; the
#'   `error` of every other row is `NA`. The measures are listed in
#'   "Four or more actors" of Quindle's README.
#' @seealso [quindle_tables()] for one row a table.
#' @export
#' @examples
#' counts <- data.frame(
#'   year = c(2019, 2020),
#'   U = c(1520, 1604), I = c(310, 298), G = c(240, 251), P = c(95, 130),
#'   UI = c(410, 433), UG = c(380, 402), UP = c(120, 151), IG = c(60, 58),
#'   IP = c(25, 31), GP = c(40, 52), UIG = c(95, 101), UIP = c(18, 22),
#'   UGP = c(30, 41), IGP = c(9, 11), UIGP = c(12, 17),
#'   other = c(2210, 2198)
#' )
#' long <- quindle_measures(counts, actors = "UIGP")
#' long[long$measure == "T_mbit", ]
quindle_measures <- function(data, actors = "UIG",
                             threads = getOption("quindle.threads", 0L),
                             missing = c("zero", "na"), uncertainty = FALSE,
                             bootstrap = NULL, level = 0.95, seed = NULL) {
  if (!is.data.frame(data)) {
    stop("data must be a data frame, with one table a row.", call. = FALSE)
  }
  missing <- match.arg(missing)
  threads <- thread_count(threads)
  request <- uncertainty_request(uncertainty, bootstrap, level, seed)
  header <- names(data)
  found <- actor_columns(header, actors, always = TRUE, request)
  results <- compute_actors(data, found, threads, missing, long_form = TRUE,
                            request)
  figure_names <- if (identical(found$letters, "UIG")) {
    c("T_mbit", "I_mbit", "R_mbit", "convergence", "iterations", "error",
      request$columns)
  } else {
    found$names
  }
  kept <- setdiff(seq_along(header),
                  c(found$counts, which(header %in% figure_names)))
  labels <- lapply(kept, function(j) data[[j]][results$table])
  names(labels) <- header[kept]
  results$table <- NULL
  long <- structure(c(labels, results), class = "data.frame",
                    row.names = .set_row_names(length(results$value)))
  as_class_of(long, data)
}

# The arguments uncertainty, bootstrap, level and seed as the C++ takes
# them, with the columns they add; an R error for one that is not a value
# of its kind (the C++ checks the ranges, in the same words as the tool).
uncertainty_request <- function(uncertainty = FALSE, bootstrap = NULL,
                                level = 0.95, seed = NULL) {
  if (!is.logical(uncertainty) || length(uncertainty) != 1 ||
      is.na(uncertainty)) {
    stop("uncertainty must be TRUE or FALSE.", call. = FALSE)
  }
  number <- function(value, name) {
    if (!is.numeric(value) || length(value) != 1 || is.na(value)) {
      stop(sprintf("%s must be one number.", name), call. = FALSE)
    }
    as.double(value)
  }
  request <- list(
    uncertainty = uncertainty,
    bootstrap = if (is.null(bootstrap)) 0 else number(bootstrap, "bootstrap"),
    level = number(level, "level"),
    seed = if (is.null(seed)) NA_real_ else number(seed, "seed")
  )
  request$columns <- .uncertainty_columns(request$uncertainty,
                                          request$bootstrap, request$level,
                                          request$seed)
  request
}

# quindle_tables() for every caller: one that shows each table's error
# itself (quindle_run()) needs no warnings counting them.
compute_tables <- function(data, threads, missing, warn,
                           request = uncertainty_request(), actors = "UIG") {
  if (!is.data.frame(data)) {
    stop("data must be a data frame, with one table a row.", call. = FALSE)
  }
  threads <- thread_count(threads)
  header <- names(data)
  found <- actor_columns(header, actors, request = request)
  if (!is.null(found)) {
    return(add_columns(data, compute_actors(data, found, threads, missing,
                                            long_form = FALSE, request)))
  }
  columns <- .count_columns(header)
  if (is.character(columns)) stop(columns, call. = FALSE)
  rows <- nrow(data)
  counts <- lapply(columns, function(j) count_values(data[[j]], header[j], rows))
  results <- .compute_tables(counts, header[columns], threads,
                             missing == "zero", request$uncertainty,
                             request$bootstrap, request$level, request$seed)
  # A count read as 0 is said even for one table: nothing else shows it.
  if ((warn || missing == "zero") && nzchar(results$warning)) {
    warning(results$warning, call. = FALSE)
  }
  results$warning <- NULL
  if (warn && nzchar(results$failed)) {
    warning(results$failed, call. = FALSE)
  }
  results$failed <- NULL
  add_columns(data, results)
}

# `threads` as an integer: one whole number, 0 or more.
thread_count <- function(threads) {
  if (!is.numeric(threads) || length(threads) != 1 || is.na(threads) ||
      !is.finite(threads) || threads < 0 || threads != trunc(threads) ||
      threads > .Machine$integer.max) {
    stop("threads must be one whole number, 0 or more (0 for every core).",
         call. = FALSE)
  }
  as.integer(threads)
}

# `data` with the columns of `columns` added or replaced, of the class it
# has: a data.table through its own assignment (a copy first, so that the
# caller's table is not changed), anything else as a list.
add_columns <- function(data, columns) {
  if (inherits(data, "data.table") &&
      requireNamespace("data.table", quietly = TRUE)) {
    data <- data.table::copy(data)
    data.table::set(data, j = names(columns), value = columns)
    return(data)
  }
  for (name in names(columns)) data[[name]] <- columns[[name]]
  data
}

#' T(uig), I and R of one table
#'
#' Computes one table's figures, as the Quindle calculator does when its eight
#' fields hold these counts and Run is pressed.
#'
#' Each count is one number or one text, read as [quindle_tables()] reads the
#' values of a count column: a number is taken as the 32-bit float nearest to
#' it (the number itself for every whole number below 2^24, the same as
#' typing it), a text exactly as typed, and `NA` as 0 with a warning, as a
#' blank field (with `missing = "na"`, a count not known, which leaves the
#' table without figures). A count not given is 0, as a blank field.
#'
#' @param UI,UG,IG,UIG Units with university and industry, university and
#'   government, industry and government, and all three.
#' @param U,I,G Units with university, industry or government alone.
#' @param other Units with none of the three.
#' @param missing What a missing count (`NA`) is: `"zero"`, the default,
#'   reads it as 0, with a warning; `"na"` leaves the table without figures.
#' @return A one-row data frame: the eight counts as given, then `T_mbit`,
#'   `I_mbit`, `R_mbit`, `convergence`, `iterations` and `error`, as
#'   [quindle_tables()] gives them. A table that cannot be computed is no R
#'   error: `error` says why.
#' @seealso [quindle_tables()] for many tables at once.
#' @export
#' @examples
#' quindle_run(UI = 10, UG = 20, IG = 30, UIG = 40, U = 50, I = 60, G = 70,
#'             other = 80)
#'
#' # A fitting that cycles for ever: T(uig) is shown, I and R are not.
#' quindle_run(U = -1, I = -1, IG = 1)
#'
#' # Refused: the counts add up to zero.
#' quindle_run()$error
quindle_run <- function(UI = 0, UG = 0, IG = 0, UIG = 0, U = 0, I = 0,
                        G = 0, other = 0, missing = c("zero", "na")) {
  missing <- match.arg(missing)
  counts <- list(UI = UI, UG = UG, IG = IG, UIG = UIG, U = U, I = I, G = G,
                 other = other)
  for (name in named_order) {
    if (length(counts[[name]]) != 1) {
      stop(sprintf(
        "%s must be one count; quindle_tables() computes many tables at once.",
        name
      ), call. = FALSE)
    }
  }
  # Built as it stands, so that a count of a kind no count can be read
  # from reaches the same check as a column of one.
  table <- structure(counts, row.names = 1L, class = "data.frame")
  compute_tables(table, 1L, missing, warn = FALSE)
}
