# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# The package against the command-line tool quindle-tables on the same
# generated tables: every figure the same text, every iteration count the
# same, a sentence exactly where the tool has one. The tool names a refused
# count "<column> on line <n>", the package by its column alone; the line is
# taken out of the tool's sentence before they are compared.
#
# Runs only where QUINDLE_TABLES names the tool (scripts/test sets it).

count_names <- c("UI", "UG", "IG", "UIG", "U", "I", "G", "other")

# Writes `tool_texts` (a character frame: what the tool is given) as CSV, runs
# the tool and reads its six result columns back as text.
run_tool <- function(tool, tool_texts) {
  input <- tempfile(fileext = ".csv")
  output <- tempfile(fileext = ".csv")
  on.exit(unlink(c(input, output)))
  quote <- function(x) paste0("\"", gsub("\"", "\"\"", x, fixed = TRUE), "\"")
  lines <- c(paste(count_names, collapse = ","),
             do.call(paste, c(lapply(tool_texts, quote), sep = ",")))
  con <- file(input, "wb")
  writeLines(enc2utf8(lines), con, useBytes = TRUE)
  close(con)
  status <- system2(tool, c("-q", "-o", shQuote(output), shQuote(input)))
  expect_true(status %in% c(0, 1), info = "the tool could not carry out the call")
  out <- utils::read.csv(output, colClasses = "character", na.strings = NULL,
                         check.names = FALSE, encoding = "UTF-8")
  expect_identical(nrow(out), nrow(tool_texts))
  out
}

# Compares the package's results with the tool's, row by row; reports the
# first rows that differ.
expect_same_as_tool <- function(ours, tool_out, tool_texts) {
  differ <- rep(FALSE, nrow(ours))
  for (column in c("T_mbit", "I_mbit", "R_mbit", "convergence")) {
    # The package's doubles are the sums themselves; the tool writes them
    # rounded to 15 significant digits, as C's sprintf does.
    theirs <- tool_out[[column]]
    mine <- ifelse(is.na(ours[[column]]), "", sprintf("%.15g", ours[[column]]))
    same <- mine == theirs
    differ <- differ | !same
  }
  iterations <- ifelse(tool_out$iterations == "", NA_integer_,
                       suppressWarnings(as.integer(tool_out$iterations)))
  differ <- differ | !(is.na(iterations) & is.na(ours$iterations) |
                       (iterations == ours$iterations) %in% TRUE)
  sentence <- sub("^([^:]*) on line [0-9]+: ", "\\1: ", tool_out$error)
  # A refusal of the counts together begins with its line in the tool, with
  # nothing in the frame; a blank count is missing in a frame.
  placed <- grepl("^line [0-9]+: ", sentence)
  rest <- sub("^line [0-9]+: ", "", sentence[placed])
  sentence[placed] <- paste0(toupper(substr(rest, 1, 1)), substring(rest, 2))
  sentence <- sub("Every count is empty.", "Every count is missing.",
                  sentence, fixed = TRUE)
  sentence[sentence == ""] <- NA
  differ <- differ | !(is.na(sentence) & is.na(ours$error) |
                       (sentence == ours$error) %in% TRUE)
  shown <- c("T_mbit", "I_mbit", "R_mbit", "convergence", "iterations",
             "error")
  as_text <- function(v) if (is.double(v)) sprintf("%.17g", v) else as.character(v)
  for (r in utils::head(which(differ), 5)) {
    cat(sprintf("table %s\n  package: %s\n  tool:    %s\n",
                paste(encodeString(unlist(tool_texts[r, ]), quote = "\""),
                      collapse = " "),
                paste(vapply(ours[r, shown], as_text, ""), collapse = " | "),
                paste(unlist(tool_out[r, shown]), collapse = " | ")))
  }
  expect_identical(sum(differ), 0L)
  # The check is only as good as its mix: refusals, cannot-settle tables and
  # computed ones all present.
  invisible(c(refused = sum(!is.na(ours$error) & is.na(ours$T_mbit)),
              unsettled = sum(!is.na(ours$error) & !is.na(ours$T_mbit)),
              computed = sum(is.na(ours$error))))
}

tool <- Sys.getenv("QUINDLE_TABLES")

test_that("text counts: the same figures and sentences as quindle-tables", {
  skip_if(tool == "", "QUINDLE_TABLES does not name the quindle-tables tool")
  set.seed(20261212)
  int <- function(n, size) floor(stats::runif(size) * n)
  pick <- function(items, size) items[1 + int(length(items), size)]
  digits <- function(x) sprintf("%.0f", x)
  unreadable <- c(
    "12a", "abc", "1,5", "--1", "+-1", "+", "-", ".", "1e", "e5", "inf",
    "nan", "-inf", "NaN", "0x10", "1 2", "\t7", "7\t", "1.2.3", "\u0663",
    "\uff11\uff12", "\u00bd", "\u00a012", "12\u00a0", strrep("x", 60),
    strrep("\u00e9", 30), strrep("\u20ac", 25), "\"", "\\", "\001", "1e40",
    "-1e40", "1e-50", "3.5e38", paste0("1", strrep("0", 40)), "12%", "1 000",
    "1,000.5", "\u2212"
  )
  blank <- c("", " ", "  ", "    ")
  # How many tables of each kind, and how each of their counts is made.
  # Negative counts can cycle or never settle (ten million iterations, a
  # quarter of a second each), so those tables are few.
  kinds <- list(
    list(2000, function(n) digits(int(200, n))),
    list(1500, function(n) ifelse(stats::runif(n) < 0.5, pick(blank, n),
                                  digits(int(20, n)))),
    list(2000, function(n) mapply(function(x, d) formatC(x, format = "f",
                                                         digits = d),
                                  stats::runif(n) * 100, int(6, n))),
    list(1500, function(n) sprintf("%.2fe%d", stats::runif(n) * 10,
                                   int(7, n) - 3)),
    list(1000, function(n) paste0(strrep(" ", int(3, n)), digits(int(99, n)),
                                  strrep(" ", int(3, n)))),
    list(1000, function(n) digits(pick(c(16777216, 16777215, 16777217,
                                         16777218, 8388608, 1, 0, 2, 3), n) +
                                  ifelse(stats::runif(n) < 0.3, int(3, n), 0))),
    list(1500, function(n) ifelse(stats::runif(n) < 0.3, pick(unreadable, n),
                                  digits(int(9, n)))),
    list(300, function(n) pick(c("1e30", "3e38", "1e-30", "1e20", "1",
                                 "3.4e38", "1e-40", "-1e-45"), n)),
    list(150, function(n) ifelse(stats::runif(n) < 0.8,
                                 digits(int(61, n) - 30), "")),
    list(20, function(n) paste0(pick(c("+", "-", ""), n), digits(int(50, n)))),
    list(20, function(n) pick(c("3e38", "-3e38", "1e30", "-1e30", "1", "-1",
                                ""), n))
  )
  rows <- lapply(kinds, function(kind) {
    matrix(kind[[2]](8 * kind[[1]]), ncol = 8)
  })
  # Tables that fit slowly (an empty cell or margin), that cycle, that never
  # settle, and whose margin sums overflow.
  special <- rbind(
    c("", "", "", "", "1", "1", "1", ""),
    c("1", "1", "1", "", "", "", "", ""),
    c("", "", "", "1", "1", "1", "1", ""),
    c("", "", "", "", "2", "3", "5", "0"),
    c("", "", "1", "", "-1", "-1", "", ""),
    c("2", "11", "4", "-1", "12", "1", "13", ""),
    c("-9", "", "-1", "-20", "12", "", "", "-14"),
    c("", "-25", "27", "-10", "-22", "24", "", "9"),
    c("8", "19", "6", "", "", "15", "-11", ""),
    c("2", "-2", "", "", "2", "-2", "", "1e-38"),
    c("10", "20", "30", "40", "50", "60", "70", "80"),
    c("", "", "", "", "", "", " ", "")
  )
  texts <- as.data.frame(do.call(rbind, c(rows, list(special))),
                         stringsAsFactors = FALSE)
  names(texts) <- count_names
  expect_gte(nrow(texts), 10000)

  # The tool reads an empty field as 0, as the window does.
  ours <- quindle::quindle_tables(texts, missing = "zero")
  mix <- expect_same_as_tool(ours, run_tool(tool, texts), texts)
  expect_true(all(mix > 0), info = paste(names(mix), mix, collapse = ", "))
  expect_gte(sum(grepl("did not settle", ours$error)), 3)
})

test_that("number counts: the same as the tool given their exact texts", {
  skip_if(tool == "", "QUINDLE_TABLES does not name the quindle-tables tool")
  set.seed(20261213)
  size <- 2000 * 8
  kind <- sample(6, size, replace = TRUE,
                 prob = c(0.4, 0.15, 0.1, 0.1, 0.15, 0.1))
  numbers <- numeric(size)
  texts <- character(size)
  # Whole numbers, and numbers that are floats themselves (24 bits and a
  # power of two), written with 17 digits: the tool reads them as the same
  # float as the package takes the number as.
  whole <- kind %in% c(1, 3, 5)
  numbers[kind == 1] <- floor(stats::runif(sum(kind == 1)) * 1000)
  numbers[kind == 3] <- -floor(stats::runif(sum(kind == 3)) * 50)
  numbers[kind == 5] <- 16777214 + floor(stats::runif(sum(kind == 5)) * 6)
  numbers[kind == 2] <- floor(stats::runif(sum(kind == 2)) * 2^24) *
    2^(floor(stats::runif(sum(kind == 2)) * 40) - 30)
  texts[whole | kind == 2] <- sprintf("%.17g", numbers[whole | kind == 2])
  # Blanks.
  numbers[kind == 4] <- NA
  # Numbers no count can hold, with the texts the package quotes.
  specials <- c(NaN, Inf, -Inf, 1e39, -1e-50)
  special_texts <- c("nan", "inf", "-inf", "1e+39", "-1e-50")
  which_special <- sample(5, sum(kind == 6), replace = TRUE)
  numbers[kind == 6] <- specials[which_special]
  texts[kind == 6] <- special_texts[which_special]

  frame <- as.data.frame(matrix(numbers, ncol = 8))
  tool_texts <- as.data.frame(matrix(texts, ncol = 8), stringsAsFactors = FALSE)
  names(frame) <- names(tool_texts) <- count_names
  # Refusals would hide every other case if specials were in most tables.
  keep <- rowSums(matrix(kind == 6, ncol = 8)) == 0 | seq_len(nrow(frame)) %% 4 == 0
  frame <- frame[keep, ]
  tool_texts <- tool_texts[keep, ]
  expect_type(frame$UI, "double")

  ours <- quindle::quindle_tables(frame, missing = "zero")
  mix <- expect_same_as_tool(ours, run_tool(tool, tool_texts), tool_texts)
  expect_true(all(mix[c("refused", "computed")] > 0))
})

# Papers: a frame counted by the package, and the same papers written as CSV
# the way a researcher's script writes them (TRUE and FALSE as words, NA as
# nothing) counted by quindle-tables --records.
papers_as_csv <- function(papers) {
  quote <- function(x) {
    x <- ifelse(is.na(x), "", as.character(x))
    paste0("\"", gsub("\"", "\"\"", x, fixed = TRUE), "\"")
  }
  c(paste(quote(names(papers)), collapse = ","),
    do.call(paste, c(lapply(papers, quote), sep = ",")))
}

expect_records_same_as_tool <- function(papers, arguments, ...) {
  input <- tempfile(fileext = ".csv")
  output <- tempfile(fileext = ".csv")
  on.exit(unlink(c(input, output)))
  con <- file(input, "wb")
  writeLines(enc2utf8(papers_as_csv(papers)), con, useBytes = TRUE)
  close(con)
  status <- system2(tool, c("-q", "--records", arguments, "-o",
                            shQuote(output), shQuote(input)),
                    stderr = FALSE)
  theirs <- utils::read.csv(output, colClasses = "character",
                            na.strings = NULL, check.names = FALSE,
                            encoding = "UTF-8")
  unread <- FALSE
  ours <- withCallingHandlers(
    quindle::quindle_records(papers, ..., missing = "no"),
    warning = function(w) {
      unread <<- TRUE
      invokeRestart("muffleWarning")
    }
  )
  expect_identical(names(theirs), names(ours))
  expect_identical(nrow(theirs), nrow(ours))
  expect_gt(nrow(ours), 0)
  # The tool's exit status says whether a paper could not be read, as the
  # package's warning does.
  expect_identical(status, if (unread) 1L else 0L)
  as_text <- function(v) ifelse(is.na(v), "", as.character(v))
  groups <- setdiff(names(ours), c(count_names, "unplaced", "T_mbit",
                                   "I_mbit", "R_mbit", "convergence",
                                   "iterations", "error"))
  for (column in c(groups, count_names, "unplaced", "iterations", "error")) {
    expect_identical(as_text(ours[[column]]), theirs[[column]], info = column)
  }
  for (column in c("T_mbit", "I_mbit", "R_mbit", "convergence")) {
    expect_identical(ifelse(is.na(ours[[column]]), "",
                            sprintf("%.15g", ours[[column]])),
                     theirs[[column]], info = column)
  }
}

test_that("papers: the same tables and figures as quindle-tables --records", {
  skip_if(tool == "", "QUINDLE_TABLES does not name the quindle-tables tool")
  set.seed(20261218)
  n <- 5000
  flags <- data.frame(
    year = sample(c(2017:2022, 9, 100, NA), n, TRUE),
    country = sample(c("NL", "DE", "US", "", NA, "nl", "\u00c9", "10",
                       "a,b", "q\"t"), n, TRUE),
    U = sample(c(TRUE, FALSE, NA), n, TRUE, prob = c(0.6, 0.3, 0.1)),
    I = sample(c(1, 0, NA), n, TRUE, prob = c(0.3, 0.6, 0.1)),
    G = sample(c("1", "0", "yes", "No", "TRUE", "false", "x", "X", "", " x ",
                 NA, "maybe", "2"), n, TRUE,
               prob = c(rep(1, 11), 0.02, 0.02)),
    stringsAsFactors = FALSE
  )
  expect_records_same_as_tool(flags, c("--by", "year,country"),
                              by = c("year", "country"))
  expect_records_same_as_tool(flags[flags$G %in% c("1", "x", ""), ],
                              character(0))

  words <- c("education", "company", "government", "healthcare", "Nonprofit",
             " facility ", "guild", "EDUCATION")
  types <- vapply(seq_len(n), function(p) {
    paste(sample(words, sample(0:4, 1), TRUE),
          collapse = sample(c(";", "|"), 1))
  }, "")
  types[sample(n, 50)] <- NA
  typed <- data.frame(types = types, year = sample(2019:2021, n, TRUE),
                      stringsAsFactors = FALSE)
  expect_records_same_as_tool(
    typed,
    c("--types", "types", "--by", "year", "--map", "healthcare=G",
      "--map", "company=none", "--map", "guild=I"),
    by = "year", types = "types",
    map = c(healthcare = "G", company = "none", guild = "I")
  )
})
