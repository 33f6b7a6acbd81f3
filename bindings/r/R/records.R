# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# A column the papers are counted from, as the C++ side takes it: text,
# TRUE/FALSE or numbers; a factor as its labels, and another classed value
# (a date, ...) as the text R gives it; an R error naming the column for
# values that have no text.
paper_values <- function(x, name) {
  refuse <- function(what) {
    stop(sprintf(
      "column %s holds %s: give the papers' values as text, numbers or TRUE/FALSE.",
      encodeString(name, quote = "\""), what
    ), call. = FALSE)
  }
  if (!is.null(dim(x))) refuse("a matrix or table of values")
  if (is.factor(x)) return(as.character(x))
  if (inherits(x, "integer64")) return(integer64_digits(x, name))
  if (is.object(x) && !inherits(x, "AsIs")) {
    text <- as.character(x)
    if (!is.character(text) || length(text) != length(x)) {
      refuse(sprintf("values of class %s", class(x)[1]))
    }
    return(text)
  }
  if (is.character(x) || is.logical(x) || is.double(x) || is.integer(x)) {
    return(as.vector(unclass(x)))
  }
  refuse(switch(typeof(x),
    list = "lists",
    complex = "complex numbers",
    raw = "raw bytes",
    paste("values of type", typeof(x))
  ))
}

# The columns quindle_records() adds after the counts; a group column of one
# of these names would be overwritten.
record_result_columns <- c("unplaced", "T_mbit", "I_mbit", "R_mbit",
                           "convergence", "iterations", "error")

#' Count papers by their mix of actors, and compute each group's figures
#'
#' Counts the papers of `data`, one paper a row, into tables of the eight
#' counts, one table for each group of papers (each year, each country, ...),
#' and adds each table's T(uig), I and R. The counting is the one
#' `quindle-tables --records` does, compiled into the package: a frame and the
#' same papers written as a file give the same tables.
#'
#' **The counting.** A paper counts once, in exactly one of the eight cells,
#' by which of the three actors appear among its institutions: university
#' (U), industry (I), government (G). All three make `UIG`; two make `UI`,
#' `UG` or `IG`; one makes `U`, `I` or `G`; none of them (only other kinds of
#' institution) makes `other`. This counts presence, not addresses. A paper
#' with no typed institution at all cannot be placed: it is left out of the
#' table and counted in `unplaced`, so that nothing is lost silently.
#'
#' **The actors of a paper** come from one of two places:
#' * Without `types`: the three flag columns `U`, `I` and `G` (found by name,
#'   letter case and surrounding white space ignored). A flag may be `TRUE`,
#'   `FALSE` or `NA`; a number, 1 or 0; or text, one of `1`, `yes`, `true` or
#'   `x` (present) and `0`, `no`, `false` or a blank text (absent), in any
#'   letter case. `NA` (and `NaN`: a blank cell, as `read.csv()` reads an
#'   empty field of a column of numbers) is absent, as `quindle-tables
#'   --records` and a spreadsheet read an empty cell; with
#'   `missing = "unplaced"` it is not known, and the paper is unplaced. A
#'   paper whose three flags are all absent counts as `other`.
#' * With `types`: the column of that name lists each paper's institution
#'   types, separated by `;` or `|` (`"education;company;education"`). Types
#'   stand for actors as OpenAlex types institutions: `education` is U,
#'   `company` I, `government` G, and every other type (`healthcare`,
#'   `nonprofit`, ..., and words no one has listed) none. `map` changes or
#'   adds types: `c(healthcare = "G", company = "none")`, each value `"U"`,
#'   `"I"`, `"G"` or `"none"`, type and actor in any letter case. A paper with
#'   no type at all (`NA` or a blank text) is unplaced.
#'
#' A paper that cannot be read (a flag that is none of the words, such as `2`
#' or `"maybe"`) is counted as unplaced, and one warning names every such
#' paper by its row number in `data` and says why.
#'
#' **Groups.** `by` names the group columns (matched as the flags are); each
#' combination of their values is one table. Without `by`, all papers form
#' one table. The groups are sorted by their values as quindle-tables sorts
#' them: numbers as numbers and before words, words in the order of their
#' characters' codes, and papers with no value (`NA`, `NaN` or a blank text)
#' last. A number is grouped by its exact value; a factor by its labels; a
#' date or another classed value by the text `as.character()` gives it.
#'
#' @param data A data frame with one paper a row; a tibble grouped with
#'   dplyr's `group_by()` is counted by its groups (then by those of `by`),
#'   and the result is grouped by them, as `dplyr::count()` leaves it.
#' @param by The names of the columns to group the papers by, or `NULL` for
#'   one table of all papers.
#' @param types The name of the column listing each paper's institution
#'   types, or `NULL` to take the actors from the flag columns `U`, `I` and
#'   `G`.
#' @param missing What a missing flag (`NA`) is: `"no"`, the default,
#'   reads it as no, as a blank field; `"unplaced"` counts the paper as
#'   unplaced, and a warning says how many papers.
#' @param map A named character vector of institution types and the actor
#'   each stands for, changing or adding to OpenAlex's; only with `types`.
#' @param actors The actors, three to six letters; `"UIG"`, the default,
#'   counts as described above. With others, such as `"UIGP"`, the flag
#'   columns are named by the letters, `map` may name any of them
#'   (`c(nonprofit = "P")`), the counts are the columns of every mix of them
#'   (`U`, `I`, `G`, `P`, `UI`, ..., `UIGP`, `other`) as
#'   `quindle-tables --records --actors` gives them, and the figures those
#'   [quindle_tables()] adds with the same `actors`.
#' @param uncertainty,bootstrap,level,seed How sure each group's figures
#'   are, as [quindle_tables()] adds them. The groups are numbered in the
#'   order of the result, as `quindle-tables --records` numbers them, so the
#'   same seed gives the same intervals.
#' @return A data frame (a tibble or a data.table when `data` is one) with
#'   one row per group: the group columns, the eight
#'   counts `UI`, `UG`, `IG`, `UIG`, `U`, `I`, `G` and `other`, and
#'   `unplaced` (all integer), then `T_mbit`, `I_mbit`, `R_mbit`,
#'   `convergence`, `iterations` (and the columns of `uncertainty` and
#'   `bootstrap`) and `error` exactly as [quindle_tables()] adds them to the
#'   same counts. A group whose papers are all unplaced has
#'   no figures: its `error` says that the counts add up to zero.
#'
#'   Each group column keeps the name, the type and the class of the column
#'   of `data` it comes from: numbers stay numbers, text stays text, a factor
#'   stays a factor with its levels, dates stay dates. A row's value is the
#'   group's value (that of its first paper), and `NA` for the papers with no
#'   value.
#'
#'   An R error, naming the arguments, for a call that cannot be
#'   understood: a column of `by` or `types`, or a flag column, missing; a
#'   `map` entry that is not `"U"`, `"I"`, `"G"` or `"none"`; a group column
#'   named like one of the output's columns.
#' @seealso [quindle_tables()] for a data frame of tables already counted.
#' @export
#' @examples
#' # Five papers, their actors as flags.
#' papers <- data.frame(
#'   title = c("Catalysts for fuel cells", "Regional innovation policy",
#'             "Soil bacteria in wheat fields",
#'             "A pilot plant for battery recycling",
#'             "Flood defence standards"),
#'   year = c(2019, 2019, 2020, 2020, 2020),
#'   U = c(TRUE, TRUE, TRUE, TRUE, FALSE),
#'   I = c(1, 0, 0, 1, NA),
#'   G = c("0", "yes", "", "x", "x")
#' )
#' quindle_records(papers, by = "year")
#'
#' # Institution types, by year and country; hospitals counted as government.
#' works <- data.frame(
#'   year = c(2021, 2021, 2021, 2022, 2022, 2022),
#'   country = c("NL", "NL", "DE", "NL", "DE", "DE"),
#'   types = c("education;company", "education;healthcare", "government",
#'             "education|education", "company;nonprofit", NA)
#' )
#' counted <- quindle_records(works, by = c("year", "country"),
#'                            types = "types", map = c(healthcare = "G"))
#' counted[, c("year", "country", "UI", "UG", "G", "U", "I", "unplaced")]
quindle_records <- function(data, by = NULL, types = NULL, map = NULL,
                            missing = c("no", "unplaced"),
                            uncertainty = FALSE, bootstrap = NULL,
                            level = 0.95, seed = NULL, actors = "UIG") {
  if (!is.data.frame(data)) {
    stop("data must be a data frame, with one paper a row.", call. = FALSE)
  }
  missing <- match.arg(missing)
  request <- uncertainty_request(uncertainty, bootstrap, level, seed)
  letters <- actor_letters(actors)
  # A frame grouped with dplyr's group_by() is counted by its groups, then
  # by those of `by`.
  grouping <- attr(data, "groups")
  if (inherits(data, "grouped_df") && is.data.frame(grouping)) {
    by <- unique(c(setdiff(names(grouping), ".rows"), by))
  }
  if (!is.null(by) && (!is.character(by) || anyNA(by))) {
    stop("by must name the columns to group the papers by, as text.",
         call. = FALSE)
  }
  if (!is.null(types) &&
      (!is.character(types) || length(types) != 1 || is.na(types))) {
    stop("types must name one column, the one that lists the institution types.",
         call. = FALSE)
  }
  if (!is.null(map)) {
    if (is.null(types)) {
      stop("map says which actor an institution type stands for: name the ",
           "column of types with types as well.", call. = FALSE)
    }
    if (!is.character(map) || is.null(names(map)) || anyNA(map) ||
        anyNA(names(map))) {
      stop("map must be a named character vector, such as ",
           "c(healthcare = \"G\", company = \"none\").", call. = FALSE)
    }
  }
  header <- names(data)
  by <- as.character(by)
  types <- as.character(types)
  # A flag found by name in two columns (U and u) is refused, as two count
  # columns of one name are by quindle_tables().
  if (length(types) == 0) {
    keys <- toupper(trimws(header))
    for (flag in strsplit(letters, "")[[1]]) {
      if (sum(keys == flag) > 1) {
        stop(sprintf(
          "the flag %s is named by %d columns: %s; rename all but one.",
          flag, sum(keys == flag),
          paste(encodeString(header[keys == flag], quote = "\""),
                collapse = " and ")
        ), call. = FALSE)
      }
    }
  }
  found <- .paper_columns(header, types, by, letters)
  if (is.character(found)) stop(found, call. = FALSE)
  group_names <- header[found$group]
  if (anyDuplicated(found$group)) {
    stop(sprintf("by names the column %s twice.",
                 group_names[anyDuplicated(found$group)]), call. = FALSE)
  }
  clash <- group_names[group_names %in%
                         c(record_result_columns, request$columns)]
  if (length(clash) > 0) {
    stop(sprintf(
      "the papers cannot be grouped by the column %s: the result has a column of that name.",
      clash[1]
    ), call. = FALSE)
  }

  columns <- vector("list", length(header))
  for (j in found$read) columns[j] <- list(paper_values(data[[j]], header[j]))
  mappings <- if (is.null(map)) character(0) else paste0(names(map), "=", map)
  counted <- .count_papers(columns, header, types, by, group_names, mappings,
                           missing == "no", letters)
  if (is.character(counted)) stop(counted, call. = FALSE)

  problems <- length(counted$problem_rows)
  if (problems > 0) {
    shown <- utils::head(seq_len(problems), 10)
    warning(sprintf(
      "%s not be read and %s counted as unplaced:\n%s%s",
      if (problems == 1) "1 paper could" else paste(problems, "papers could"),
      if (problems == 1) "is" else "are",
      paste0("row ", counted$problem_rows[shown], ": ",
             counted$problems[shown], collapse = "\n"),
      if (problems > length(shown)) {
        sprintf("\nand %d more.", problems - length(shown))
      } else ""
    ), call. = FALSE)
  }

  if (nzchar(counted$warning)) warning(counted$warning, call. = FALSE)

  groups <- lapply(seq_along(found$group), function(g) {
    values <- data[[found$group[g]]][counted$first]
    values[counted$empty[[g]]] <- NA
    values
  })
  names(groups) <- group_names
  result <- structure(c(groups, counted$counts), class = "data.frame",
                      row.names = .set_row_names(length(counted$first)))
  as_class_of(compute_tables(result, getOption("quindle.threads", 0L), "na",
                             warn = TRUE, request = request, actors = letters),
              data)
}

# `result`, a data frame, as the kind of frame `data` is: a tibble (grouped
# by the groups of `data` it has columns of, as dplyr's count() leaves a
# grouped frame) or a data.table.
as_class_of <- function(result, data) {
  if (inherits(data, "data.table") &&
      requireNamespace("data.table", quietly = TRUE)) {
    return(data.table::as.data.table(result))
  }
  if (inherits(data, "tbl_df")) {
    class(result) <- c("tbl_df", "tbl", "data.frame")
    grouping <- attr(data, "groups")
    if (inherits(data, "grouped_df") && is.data.frame(grouping) &&
        requireNamespace("dplyr", quietly = TRUE)) {
      kept <- intersect(setdiff(names(grouping), ".rows"), names(result))
      if (length(kept) > 0) result <- dplyr::grouped_df(result, kept)
    }
  }
  result
}
