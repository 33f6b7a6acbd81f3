# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# One vocabulary in both packages: each argument and each blank cell means
# here what it means in Python's package (bindings/python/tests/
# test_vocabulary.py holds the same table).

counts <- list(UI = 10, UG = 4, IG = 3, UIG = 2, U = 50, I = 20, G = 8,
               other = 0)
one_table <- function(...) {
  changed <- utils::modifyList(counts, list(...))
  as.data.frame(changed)
}
works_file <- function(name = "works.jsonl") {
  system.file("extdata", name, package = "quindle")
}
warnings_of <- function(expr) {
  said <- character(0)
  value <- withCallingHandlers(expr, warning = function(w) {
    said <<- c(said, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(value = value, said = said)
}

vocabulary <- list(
  "a blank count is 0, with one warning" = function() {
    got <- warnings_of(quindle_tables(one_table(UI = NA, G = NA)))
    expect_identical(got$value$T_mbit,
                     do.call(quindle_run,
                             utils::modifyList(counts,
                                               list(UI = 0, G = 0)))$T_mbit)
    expect_identical(got$said, paste0(
      "1 row has a missing count, read as 0: row 1 (UI and G); ",
      "missing = \"na\" leaves such a row without figures."))
  },
  "missing = \"na\" leaves the row without figures" = function() {
    for (call in list(quindle_tables, quindle_measures)) {
      out <- suppressWarnings(call(one_table(UI = NA), missing = "na"))
      expect_identical(out$error[!is.na(out$error)], "UI is missing.")
    }
    expect_identical(quindle_run(UI = NA, missing = "na")$error,
                     "UI is missing.")
  },
  "a blank flag is absent" = function() {
    papers <- data.frame(U = c(1, 1), I = c(NA, 1), G = c(0, NA))
    got <- warnings_of(quindle_records(papers))
    expect_identical(c(got$value$U, got$value$UI, got$value$unplaced),
                     c(1L, 1L, 0L))
    expect_identical(got$said, character(0))
    out <- suppressWarnings(quindle_records(papers, missing = "unplaced"))
    expect_identical(out$unplaced, 2L)
  },
  "threads = 0 is every core" = function() {
    expect_identical(quindle_tables(one_table(), threads = 0)$T_mbit,
                     quindle_tables(one_table(), threads = 1)$T_mbit)
    expect_error(quindle_tables(one_table(), threads = -1), "0 or more")
  },
  "counts not given are 0" = function() {
    expect_identical(quindle_run(UI = 10, UG = 20),
                     quindle_run(UI = 10, UG = 20, IG = 0, UIG = 0, U = 0,
                                 I = 0, G = 0, other = 0))
  },
  "the seed is a double for any actors" = function() {
    three <- quindle_tables(one_table(), bootstrap = 100, seed = 5)
    four <- quindle_tables(data.frame(
      U = 1520, I = 310, G = 240, P = 95, UI = 410, UG = 380, UP = 120,
      IG = 60, IP = 25, GP = 40, UIG = 95, UIP = 18, UGP = 30, IGP = 9,
      UIGP = 12, other = 2210
    ), actors = "UIGP", bootstrap = 100, seed = 5)
    expect_type(three$seed, "double")
    expect_type(four$seed, "double")
  },
  "a date in a count is refused" = function() {
    expect_error(quindle_tables(one_table(UI = as.Date("2020-01-01"))),
                 "values of class Date")
  },
  "a file not there is an error naming it" = function() {
    skip_if_not(quindle:::.works_reader(), "built without simdjson")
    expect_error(quindle_openalex("nope.json"), "nope.json")
  },
  "openalex() takes actors and foreign" = function() {
    skip_if_not(quindle:::.works_reader(), "built without simdjson")
    out <- suppressWarnings(quindle_openalex(works_file(), foreign = "nl"))
    expect_true(all(c("UIGF", "T_UIGF_mbit") %in% names(out)))
    out <- suppressWarnings(quindle_openalex(works_file(), actors = "UIGP",
                                             map = c(nonprofit = "P")))
    expect_true("UIGP" %in% names(out))
    expect_error(quindle_openalex(works_file(), foreign = "NLD"),
                 "foreign = \"NLD\"", fixed = TRUE)
  },
  "a path no work has is refused" = function() {
    skip_if_not(quindle:::.works_reader(), "built without simdjson")
    expect_error(quindle_openalex(works_file(), by = "no_such_field"),
                 "by = \"no_such_field\": none of the 9", fixed = TRUE)
  },
  "unplaced works are said in one warning" = function() {
    skip_if_not(quindle:::.works_reader(), "built without simdjson")
    got <- warnings_of(quindle_openalex(works_file("works-broken.jsonl")))
    problems <- grep("could not be counted", got$said, value = TRUE)
    expect_length(problems, 1)
    expect_match(problems, "^4 texts could not be counted in full")
    expect_length(strsplit(problems, "\n")[[1]], 1 + 4)
  },
  "integer64 counts are read by their digits" = function() {
    skip_if_not_installed("bit64")
    # Not attached: its methods are loaded with its namespace.
    frame <- one_table()
    frame$U <- bit64::as.integer64(50)
    expect_identical(quindle_tables(frame)$T_mbit,
                     quindle_tables(one_table())$T_mbit)
  },
  "a grouped tibble comes back grouped" = function() {
    skip_if_not_installed("dplyr")
    papers <- dplyr::group_by(
      tibble::tibble(year = c(2020, 2021), U = 1, I = 0, G = 0), year)
    expect_identical(dplyr::group_vars(quindle_records(papers)), "year")
  }
)

for (name in names(vocabulary)) {
  test_that(name, {
    vocabulary[[name]]()
  })
}
