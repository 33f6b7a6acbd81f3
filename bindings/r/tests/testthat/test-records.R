# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

count_names <- c("UI", "UG", "IG", "UIG", "U", "I", "G", "other")
figure_columns <- c("T_mbit", "I_mbit", "R_mbit", "convergence", "iterations",
                    "error")

# The cell of papers whose actors are present as given, by the rule written
# out: the letters of the actors present, or other for none.
cell_of <- function(u, i, g) {
  letters <- paste0(ifelse(u, "U", ""), ifelse(i, "I", ""), ifelse(g, "G", ""))
  ifelse(letters == "", "other", letters)
}

# The expected tables: `cell` (NA for unplaced) counted for each combination
# of `groups`, in the tool's order: numbers as numbers, words by their
# characters' codes, no value last.
expected_tables <- function(groups, cell) {
  key <- do.call(paste, c(lapply(groups, function(v) {
    ifelse(is.na(v) | v == "", "\001", as.character(v))
  }), sep = "\002"))
  first <- which(!duplicated(key))
  sort_keys <- unlist(lapply(groups, function(v) {
    v <- v[first]
    empty <- is.na(v) | v == ""
    if (is.numeric(v)) list(empty, v) else list(empty, as.character(v))
  }), recursive = FALSE)
  first <- first[do.call(order, c(unname(sort_keys), method = "radix"))]
  out <- lapply(groups, function(v) {
    v <- v[first]
    v[v %in% ""] <- NA
    v
  })
  group_of <- match(key, key[first])
  for (name in count_names) {
    out[[name]] <- tabulate(group_of[cell %in% name], length(first))
  }
  out$unplaced <- tabulate(group_of[is.na(cell)], length(first))
  as.data.frame(out, stringsAsFactors = FALSE)
}

# Papers with flags of every spelling, in two group columns.
generated_flag_papers <- function(n) {
  set.seed(20261216)
  words_present <- c("1", "yes", "true", "x", "YES", " True ", "X", "Yes")
  words_absent <- c("0", "no", "false", "", "NO", " False", "  ", "0 ")
  g_text <- ifelse(stats::runif(n) < 0.5, sample(words_present, n, TRUE),
                   sample(words_absent, n, TRUE))
  g_text[sample(n, 20)] <- NA
  bad <- sample(n, 12)
  g_text[bad] <- sample(c("2", "maybe", "y", "-1", "oui"), 12, TRUE)
  data.frame(
    id = seq_len(n),
    year = sample(c(2018, 2019, 2020, 2021, 9, 100, NA), n, TRUE),
    country = sample(c("NL", "DE", "US", "", NA, "nl", "\u00c9", "10"), n,
                     TRUE),
    u = sample(c(TRUE, FALSE, NA), n, TRUE),
    I = sample(c(1, 0, NA), n, TRUE),
    " G " = g_text,
    stringsAsFactors = FALSE, check.names = FALSE
  )
}

flag_cells <- function(papers) {
  g_word <- tolower(trimws(papers[[" G "]]))
  g <- g_word %in% c("1", "yes", "true", "x")
  readable <- is.na(g_word) | g | g_word %in% c("0", "no", "false", "")
  cell <- cell_of(papers$u %in% TRUE, papers$I %in% 1, g)
  cell[!readable] <- NA
  cell
}

test_that("flags of every spelling are counted by the rule, per group", {
  papers <- generated_flag_papers(4000)
  cell <- flag_cells(papers)
  unread <- which(is.na(cell))
  expect_length(unread, 12)

  warned <- NULL
  out <- withCallingHandlers(
    quindle_records(papers, by = c("year", "country"), missing = "no"),
    warning = function(w) {
      warned <<- conditionMessage(w)
      invokeRestart("muffleWarning")
    }
  )
  expected <- expected_tables(papers[c("year", "country")], cell)
  expect_identical(names(out), c("year", "country", count_names, "unplaced",
                                 figure_columns))
  expect_identical(out[names(expected)], expected)
  expect_gt(sum(out$unplaced), 0)
  # Every cell is met somewhere, so that the count of each is tested.
  expect_true(all(colSums(out[count_names]) > 0))

  # One warning names each paper that could not be read and why.
  expect_match(warned, "^12 papers could not be read and are counted as unplaced:")
  expect_match(warned, sprintf("row %d: the flag G is \"%s\"; write 1 or 0",
                               unread[1], papers[[" G "]][unread[1]]),
               fixed = TRUE)
  expect_match(warned, "and 2 more.", fixed = TRUE)
})

test_that("each group's figures are those of its counts given as a table", {
  papers <- generated_flag_papers(1500)
  out <- suppressWarnings(quindle_records(papers, by = "year"))
  expect_gt(nrow(out), 3)
  expect_identical(out[figure_columns],
                   quindle_tables(out[count_names])[figure_columns])
  expect_type(out$UI, "integer")
  expect_type(out$unplaced, "integer")

  # Without groups, all papers form one table.
  all <- suppressWarnings(quindle_records(papers))
  expect_identical(names(all), c(count_names, "unplaced", figure_columns))
  expect_identical(nrow(all), 1L)
  expect_identical(unlist(all[c(count_names, "unplaced")]),
                   vapply(out[c(count_names, "unplaced")], sum, 0L))
})

test_that("types with repeats, unknown words and a custom map", {
  set.seed(20261217)
  n <- 3000
  words <- c("education", "company", "government", "healthcare", "nonprofit",
             "facility", "archive", "funder", "other", "Education",
             " COMPANY ", "guild", "Foo", "foo")
  types <- vapply(seq_len(n), function(p) {
    k <- sample(0:5, 1)
    paste(sample(words, k, TRUE), collapse = sample(c(";", "|", " ; "), 1))
  }, "")
  types[sample(n, 40)] <- NA
  types[sample(n, 30)] <- sample(c(";", " | ", ";;", "  "), 30, TRUE)
  papers <- data.frame(
    types = types,
    country = factor(sample(c("NL", "DE", "BE"), n, TRUE),
                     levels = c("NL", "DE", "BE", "FR")),
    year = sample(2019:2021, n, TRUE)
  )
  map <- c(healthcare = "G", Company = "none", foo = "u", guild = "I",
           GOVERNMENT = "None")

  actors <- c(education = "U", healthcare = "G", foo = "U", guild = "I")
  cell <- vapply(types, function(t) {
    listed <- tolower(trimws(unlist(strsplit(t, "[;|]"))))
    listed <- listed[listed != ""]
    if (is.na(t) || length(listed) == 0) return(NA_character_)
    present <- actors[listed]
    cell_of("U" %in% present, "I" %in% present, "G" %in% present)
  }, "", USE.NAMES = FALSE)

  out <- expect_silent(quindle_records(papers, by = c("country", "year"),
                                       types = "types", map = map))
  expected <- expected_tables(
    list(country = as.character(papers$country), year = papers$year), cell
  )
  expect_identical(as.character(out$country), expected$country)
  expected$country <- NULL
  expect_identical(out[names(expected)], expected)
  expect_gt(sum(out$unplaced), 40)
  expect_true(all(colSums(out[count_names]) > 0))
  # The factor stays a factor with its levels.
  expect_identical(levels(out$country), levels(papers$country))
  expect_identical(out[figure_columns],
                   quindle_tables(out[count_names])[figure_columns])

  # Without the map, OpenAlex's types.
  default <- quindle_records(papers, types = "TYPES")
  openalex <- c(education = "U", company = "I", government = "G")
  cell <- vapply(types, function(t) {
    listed <- tolower(trimws(unlist(strsplit(t, "[;|]"))))
    listed <- listed[listed != ""]
    if (is.na(t) || length(listed) == 0) return(NA_character_)
    present <- openalex[listed]
    cell_of("U" %in% present, "I" %in% present, "G" %in% present)
  }, "", USE.NAMES = FALSE)
  expect_identical(unlist(default[count_names]),
                   vapply(count_names, function(k) sum(cell %in% k), 0L))
  expect_identical(default$unplaced, sum(is.na(cell)))
})

test_that("group columns keep their type; groups sort as the tool sorts", {
  papers <- data.frame(
    num = c(10, 9, 100, 0.1 + 0.2, 0.3, NA, NaN, 9, -1e20),
    int = c(3L, 2L, 1L, NA, 2L, 3L, 3L, 2L, 1L),
    word = c("b", "10", "a", "9", "", NA, "B", "10", "a"),
    day = as.Date("2020-01-01") + c(0, 1, 0, 2, NA, 0, 1, 1, 0),
    yes = c(TRUE, FALSE, NA, TRUE, TRUE, FALSE, TRUE, FALSE, TRUE),
    U = 1, I = 0, G = 0
  )
  by_n <- quindle_records(papers, by = "num")
  # 0.1 + 0.2 is not 0.3: each number is a group of its own.
  expect_identical(by_n$num, c(-1e20, 0.3, 0.1 + 0.2, 9, 10, 100, NA))
  expect_identical(by_n$U, c(1L, 1L, 1L, 2L, 1L, 1L, 2L))
  expect_identical(quindle_records(papers, by = "int")$int, c(1L, 2L, 3L, NA))
  expect_identical(quindle_records(papers, by = "word")$word,
                   c("9", "10", "B", "a", "b", NA))
  dates <- quindle_records(papers, by = "day")$day
  expect_s3_class(dates, "Date")
  expect_identical(as.character(dates),
                   c("2020-01-01", "2020-01-02", "2020-01-03", NA))
  expect_identical(quindle_records(papers, by = "yes")$yes, c(FALSE, TRUE, NA))

  # No papers, no tables; the columns are there all the same.
  none <- quindle_records(papers[0, ], by = c("word", "num"))
  expect_identical(nrow(none), 0L)
  expect_identical(names(none), c("word", "num", count_names, "unplaced",
                                  figure_columns))
  expect_type(none$num, "double")

  # A group of unplaced papers alone has no figures and says why.
  expect_warning(
    only <- quindle_records(data.frame(t = c(NA, "education"), y = 1:2),
                            by = "y", types = "t"),
    "^1 of 2 tables could not be computed in full"
  )
  expect_identical(only$unplaced, c(1L, 0L))
  expect_true(is.na(only$T_mbit[1]) && !is.na(only$error[1]))
})

test_that("a call that cannot be understood is an R error saying why", {
  papers <- data.frame(year = 2020, U = 1, I = 0, G = 0, t = "company",
                       other = 1)
  cases <- list(
    list(list(by = "yr"), "no column is named yr (by = \"yr\")."),
    list(list(types = "kinds"), "no column is named kinds (types = \"kinds\")."),
    list(list(data = papers[c("year", "U", "I")]),
         "no column is named G (the flags U, I and G"),
    list(list(types = "t", map = c(healthcare = "X")),
         "map = c(healthcare = \"X\"): write \"U\", \"I\", \"G\" or \"none\"."),
    list(list(types = "t", map = c(U = "company")),
         "map = c(U = \"company\"): write \"U\""),
    list(list(types = "t", map = c("U")), "map must be a named character vector"),
    list(list(map = c(healthcare = "G")), "name the column of types with types"),
    list(list(by = "OTHER"),
         "cannot be grouped by the column other: the result has a column"),
    list(list(by = "unplaced", data = cbind(papers, unplaced = 1)),
         "cannot be grouped by the column unplaced"),
    list(list(by = c("year", " YEAR")), "by names the column year twice."),
    list(list(by = 2020), "by must name the columns"),
    list(list(types = c("t", "u")), "types must name one column"),
    list(list(data = list(U = 1, I = 1, G = 1)), "data must be a data frame")
  )
  for (case in cases) {
    args <- case[[1]]
    if (is.null(args$data)) args$data <- papers
    expect_error(do.call(quindle_records, args), case[[2]], fixed = TRUE)
  }

  # Columns whose values have no text are named.
  listed <- papers
  listed$G <- list(1)
  expect_error(quindle_records(listed), "column \"G\" holds lists",
               fixed = TRUE)
  # Columns that are not read may hold anything.
  listed$G <- 0
  listed$notes <- I(list(1:3))
  expect_identical(quindle_records(listed)$U, 1L)
})

test_that("the five papers of README", {
  papers <- utils::read.csv(text = paste(
    "title,year,U,I,G",
    "Catalysts for fuel cells,2019,1,1,0",
    "Regional innovation policy,2019,1,0,1",
    "Soil bacteria in wheat fields,2020,1,0,0",
    "A pilot plant for battery recycling,2020,yes,yes,yes",
    "Flood defence standards,2020,,,x",
    sep = "\n"
  ), colClasses = "character")
  out <- quindle_records(papers, by = "year")
  expect_identical(out$year, c("2019", "2020"))
  expect_identical(out$UI, c(1L, 0L))
  expect_identical(out$UIG, c(0L, 1L))
  expect_identical(out$T_mbit, c(0, -415.04))
  expect_identical(out$iterations, c(1L, 222223L))
})

test_that("a paper with a missing flag is unplaced unless missing = \"no\"", {
  papers <- data.frame(year = 2020, U = c(1, 1, NA), I = c(NA, 1, 1),
                       G = c(FALSE, FALSE, NA))
  expect_warning(
    out <- quindle_records(papers, by = "year", missing = "unplaced"),
    paste0("^2 papers have a missing flag and are counted as unplaced; ",
           "missing = \"no\" reads a missing flag as no\\.$")
  )
  expect_identical(unlist(out[c("UI", "U", "I", "unplaced")]),
                   c(UI = 1L, U = 0L, I = 0L, unplaced = 2L))
  expect_no_warning(out <- quindle_records(papers, by = "year",
                                           missing = "no"))
  expect_identical(unlist(out[c("UI", "U", "I", "unplaced")]),
                   c(UI = 1L, U = 1L, I = 1L, unplaced = 0L))
  expect_error(quindle_records(papers, missing = "zero"), "should be one of")
})

test_that("flags named twice in letter case are refused", {
  papers <- data.frame(U = 1, u = 0, I = 0, G = 0, check.names = FALSE)
  expect_error(quindle_records(papers),
               "the flag U is named by 2 columns: \"U\" and \"u\"")
})

test_that("group_by() groups the papers, and the class of the frame is kept", {
  papers <- data.frame(year = c(2020, 2020, 2021), country = c("NL", "DE", "NL"),
                       U = 1, I = c(0, 1, 1), G = 0)
  expected <- quindle_records(papers, by = c("year", "country"))
  skip_if_not_installed("dplyr")
  grouped <- dplyr::group_by(tibble::as_tibble(papers), year)
  out <- quindle_records(grouped, by = "country")
  expect_s3_class(out, "tbl_df")
  # Grouped as it came, as dplyr's count() leaves a grouped frame.
  expect_identical(dplyr::group_vars(out), "year")
  expect_identical(as.data.frame(dplyr::ungroup(out)), expected)
  table <- quindle_records(data.table::as.data.table(papers), by = "year")
  expect_s3_class(table, "data.table")
})
