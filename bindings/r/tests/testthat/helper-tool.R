# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# Runs quindle-tables (named by QUINDLE_TABLES) on `rows` (a character frame)
# with `options`; its output as text.
tool_output <- function(rows, options) {
  input <- tempfile(fileext = ".csv")
  output <- tempfile(fileext = ".csv")
  on.exit(unlink(c(input, output)))
  utils::write.csv(rows, input, row.names = FALSE)
  status <- system2(Sys.getenv("QUINDLE_TABLES"),
                    c(options, "-q", "-o", shQuote(output), shQuote(input)))
  expect_true(status %in% c(0, 1))
  utils::read.csv(output, colClasses = "character", na.strings = NULL,
                  check.names = FALSE)
}

# Each value as the tool writes it in CSV: a double to 15 significant
# digits, empty where absent.
as_tool_text <- function(x) {
  if (is.double(x)) {
    ifelse(is.na(x), "", sprintf("%.15g", x))
  } else {
    ifelse(is.na(x), "", as.character(x))
  }
}
