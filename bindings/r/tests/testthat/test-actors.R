# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# Tables of three to six actors: quindle_tables(actors = ...) and
# quindle_measures() against quindle-tables' --actors and --long on the same
# tables, the default actors unchanged, and actors refused in the package's
# words.

# The four-actor example of the README.
four_actors <- function() {
  data.frame(
    year = c(2019, 2020, 2021),
    U = c(1520, 1604, 1688), I = c(310, 298, 325), G = c(240, 251, 262),
    P = c(95, 130, 171), UI = c(410, 433, 468), UG = c(380, 402, 417),
    UP = c(120, 151, 188), IG = c(60, 58, 66), IP = c(25, 31, 38),
    GP = c(40, 52, 61), UIG = c(95, 101, 112), UIP = c(18, 22, 29),
    UGP = c(30, 41, 49), IGP = c(9, 11, 14), UIGP = c(12, 17, 21),
    other = c(2210, 2198, 2240)
  )
}

# The example and tables the fits find hard, as the texts the tool reads: a
# refused count, counts adding up to zero, negative counts, a blank.
hard_tables <- function() {
  set.seed(2028)
  frame <- four_actors()
  more <- as.data.frame(lapply(frame, function(column) {
    as.character(sample(0:59, 40, replace = TRUE))
  }))
  more$year <- as.character(3000:3039)
  more$UP[1] <- "abc"
  more[2, -1] <- "0"
  more$U[3] <- "-1"
  more$IG[3] <- "-1"
  more$other[4] <- ""
  rbind(as.data.frame(lapply(frame, as.character)), more)
}

# The tool names a refused count "UP on line 2"; the package, whose rows have
# no lines, names it by its column.
# A refusal of the counts together begins with its line in the tool, with
# nothing in a frame; a blank count is missing in a frame.
without_lines <- function(sentences) {
  placed <- grepl("^line [0-9]+: ", sentences)
  rest <- sub("^line [0-9]+: ", "", sentences[placed])
  sentences[placed] <- paste0(toupper(substr(rest, 1, 1)), substring(rest, 2))
  sentences <- sub("Every count is empty.", "Every count is missing.",
                   sentences, fixed = TRUE)
  gsub(" on line [0-9]+", "", sentences)
}

test_that("the wide and long forms are the tool's", {
  skip_if(Sys.getenv("QUINDLE_TABLES") == "", "QUINDLE_TABLES is not set")
  tables <- hard_tables()
  theirs <- tool_output(tables, c("--actors", "UIGP"))
  ours <- suppressWarnings(quindle_tables(tables, actors = "uigp"))
  expect_identical(names(ours), names(theirs))
  figures <- setdiff(names(theirs), c(names(tables), "error"))
  for (column in figures) {
    expect_identical(as_tool_text(ours[[column]]), theirs[[column]],
                     info = column)
  }
  expect_identical(as_tool_text(ours$error), without_lines(theirs$error))
  expect_type(ours$iterations_UIG, "integer")
  expect_type(ours$df_2, "integer")

  theirs <- tool_output(tables, c("--actors", "UIGP", "--long"))
  ours <- suppressWarnings(quindle_measures(tables, actors = "UIGP"))
  expect_identical(names(ours), c(names(theirs), "error"))
  expect_identical(ours$year, theirs$year)
  expect_identical(ours$measure, theirs$measure)
  expect_identical(ours$subset, theirs$subset)
  is_error <- ours$measure == "error"
  expect_identical(as_tool_text(ours$value[!is_error]),
                   theirs$value[!is_error])
  expect_identical(ours$error[is_error], without_lines(theirs$value[is_error]))
  expect_true(all(is.na(ours$value[is_error])))
  expect_true(all(is.na(ours$error[!is_error])))
})

test_that("how sure each triad is is the tool's, on one thread or two", {
  skip_if(Sys.getenv("QUINDLE_TABLES") == "", "QUINDLE_TABLES is not set")
  tables <- hard_tables()
  cases <- list(
    list(asked = list(uncertainty = TRUE), options = "--uncertainty"),
    list(asked = list(bootstrap = 200, seed = 7, level = 0.9),
         options = c("--bootstrap", "200", "--seed", "7", "--level", "0.9")))
  for (case in cases) {
    theirs <- tool_output(tables, c("--actors", "UIGP", case$options))
    long <- tool_output(tables, c("--actors", "UIGP", "--long", case$options))
    for (threads in 1:2) {
      info <- paste(case$options[1], threads)
      ours <- suppressWarnings(do.call(quindle_tables, c(
        list(tables, actors = "UIGP", threads = threads), case$asked)))
      expect_identical(names(ours), names(theirs), info = info)
      for (column in setdiff(names(theirs), c(names(tables), "error"))) {
        expect_identical(as_tool_text(ours[[column]]), theirs[[column]],
                         info = paste(info, column))
      }
      expect_identical(as_tool_text(ours$error),
                       without_lines(theirs$error), info = info)
      measures <- suppressWarnings(do.call(quindle_measures, c(
        list(tables, actors = "UIGP", threads = threads), case$asked)))
      is_error <- measures$measure == "error"
      expect_identical(measures$measure, long$measure, info = info)
      expect_identical(measures$subset, long$subset, info = info)
      expect_identical(as_tool_text(measures$value[!is_error]),
                       long$value[!is_error], info = info)
      # The wide result's figure columns are no labels of the long form.
      expect_identical(suppressWarnings(do.call(quindle_measures, c(
        list(ours, actors = "UIGP", threads = threads), case$asked))),
        measures, info = info)
    }
    first <- measures[measures$year == "2019", ]
    sure <- if (isTRUE(case$asked$uncertainty)) "T_se" else "T_lo"
    expect_identical(first$subset[first$measure == sure],
                     c("UIG", "UIP", "UGP", "IGP"))
  }
  expect_identical(first$value[first$measure == "seed"], 7)
  expect_type(ours$seed, "double")
})

test_that("the long form of three to six actors is the tool's", {
  skip_if(Sys.getenv("QUINDLE_TABLES") == "", "QUINDLE_TABLES is not set")
  for (actors in c("UIG", "GIU", "UIGPF", "ABCDEF")) {
    letters <- strsplit(actors, "")[[1]]
    counts <- vapply(seq_len(2^length(letters) - 1), function(bits) {
      paste(letters[bitwAnd(bits, 2^(seq_along(letters) - 1)) > 0],
            collapse = "")
    }, "")
    set.seed(length(letters))
    tables <- as.data.frame(lapply(
      stats::setNames(nm = c(counts, "other")),
      function(name) as.character(sample(0:29, 6, replace = TRUE))))
    tables <- cbind(label = paste0("t", 1:6), tables)
    theirs <- tool_output(tables, c("--actors", actors, "--long"))
    ours <- quindle_measures(tables, actors = actors)
    expect_identical(ours$label, theirs$label, info = actors)
    expect_identical(ours$subset, theirs$subset, info = actors)
    expect_identical(as_tool_text(ours$value), theirs$value, info = actors)
  }
})

test_that("the four-actor example and its long form agree", {
  counts <- four_actors()
  wide <- quindle_tables(counts, actors = "UIGP")
  expect_identical(wide$triads_by_T[1], "UGP UIP UIG IGP")
  expect_identical(wide$T_UGP_mbit[1:2], c(-1.76, -1.56))
  long <- quindle_measures(counts, actors = "UIGP")
  expect_identical(long$value[long$measure == "T_mbit" & long$subset == "UGP"],
                   wide$T_UGP_mbit)
  # A result of quindle_tables() gives the same rows: its figure columns
  # (p beside the count P among them) are no labels.
  expect_identical(quindle_measures(wide, actors = "UIGP"), long)
  expect_identical(names(long), c("year", "measure", "subset", "value",
                                  "error"))
})

test_that("the default actors leave the results unchanged", {
  set.seed(3)
  counts <- as.data.frame(lapply(
    stats::setNames(nm = c("UI", "UG", "IG", "UIG", "U", "I", "G", "other")),
    function(name) sample(0:49, 20, replace = TRUE)))
  counts <- cbind(year = 2000:2019, counts)
  plain <- quindle_tables(counts)
  expect_identical(quindle_tables(counts, actors = "UIG"), plain)
  expect_identical(quindle_tables(counts, actors = "uig"), plain)
  long <- quindle_measures(plain)
  expect_identical(long$value[long$measure == "T_mbit"], plain$T_mbit)
  expect_identical(unique(long$year), plain$year)
})

test_that("actors that cannot be are refused in the package's words", {
  counts <- four_actors()
  cases <- list(
    c("UUG", "actors: The actor U is named twice in \"UUG\"."),
    c("UI", "actors: Name 3 to 6 actors"),
    c("UIGPQRS", "actors: Name 3 to 6 actors"),
    c("UI1", "actors: Name each actor by one letter")
  )
  for (case in cases) {
    expect_error(quindle_tables(counts, actors = case[1]), case[2],
                 fixed = TRUE)
    expect_error(quindle_measures(counts, actors = case[1]), case[2],
                 fixed = TRUE)
    expect_error(quindle_records(data.frame(U = 1, I = 0, G = 1),
                                 actors = case[1]), case[2], fixed = TRUE)
  }
  expect_error(quindle_tables(counts, actors = c("U", "I", "G")),
               "actors must be one text")
  expect_error(quindle_tables(counts[names(counts) != "UIGP"],
                              actors = "UIGP"), "no column is named UIGP")
})

test_that("a label named like a count of another actor is named", {
  counts <- cbind(four_actors(), UQ = 1)
  expect_warning(wide <- quindle_tables(counts, actors = "UIGP"),
                 "the columns UQ are read as labels", fixed = TRUE)
  expect_identical(wide$UQ, c(1, 1, 1))
})

test_that("a missing count is named, and its table left without figures", {
  counts <- four_actors()
  counts$IP[2] <- NA
  counts$other[2] <- NA
  expect_warning(wide <- quindle_tables(counts, actors = "UIGP",
                                        missing = "na"),
                 "missing = \"zero\"", fixed = TRUE)
  expect_identical(wide$error, c(NA, "IP and other are missing.", NA))
  expect_identical(wide$iterations_2[2], NA_integer_)
  expect_identical(wide$triads_by_T[2], NA_character_)
  long <- suppressWarnings(quindle_measures(counts, actors = "UIGP",
                                            missing = "na"))
  expect_identical(long$measure[long$year == 2020], "error")
  zero <- suppressWarnings(quindle_tables(counts, actors = "UIGP",
                                          missing = "zero"))
  expect_false(is.na(zero$T_UIGP_mbit[2]))
})

test_that("papers of four actors are counted as the tool counts them", {
  papers <- data.frame(
    year = c(2020, 2020, 2020, 2021, 2021),
    types = c("education;nonprofit", "company", "education;government",
              "healthcare;company", "education")
  )
  counted <- quindle_records(papers, by = "year", types = "types",
                             map = c(nonprofit = "P", healthcare = "P"),
                             actors = "UIGP")
  expect_identical(names(counted)[2:18],
                   c("U", "I", "G", "P", "UI", "UG", "UP", "IG", "IP", "GP",
                     "UIG", "UIP", "UGP", "IGP", "UIGP", "other", "unplaced"))
  expect_identical(counted$UP, c(1L, 0L))
  expect_identical(counted$IP, c(0L, 1L))
  expect_true("T_UIGP_mbit" %in% names(counted))
  expect_error(quindle_records(papers, types = "types", map = c(x = "Q"),
                               actors = "UIGP"),
               "\"U\", \"I\", \"G\", \"P\" or \"none\"", fixed = TRUE)
  flags <- data.frame(u = c(1, 1), I = c(0, 1), G = 0, P = c(1, 0))
  by_flags <- quindle_records(flags, actors = "UIGP")
  expect_identical(c(by_flags$UP, by_flags$UI), c(1L, 1L))
})
