# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# README's examples of one file of papers, run as a reader would run them:
# its R block gives the table its quindle-tables command writes, cell for
# cell, blank flags and all.

readme_root <- function() {
  root <- normalizePath(file.path(getwd(), "..", "..", "..", ".."),
                        mustWork = FALSE)
  if (file.exists(file.path(root, "README.md")) &&
      file.exists(file.path(root, "tests", "data", "papers.csv"))) {
    root
  } else {
    NULL
  }
}

test_that("README's R example gives the tool's table of the same file", {
  root <- readme_root()
  skip_if(is.null(root), "run outside the repository")
  skip_if(!nzchar(Sys.getenv("QUINDLE_TABLES")),
          "QUINDLE_TABLES does not name quindle-tables")
  readme <- readLines(file.path(root, "README.md"), encoding = "UTF-8")
  starts <- which(readme == "```r")
  ends <- which(readme == "```")
  blocks <- lapply(starts, function(s) {
    readme[seq(s + 1, min(ends[ends > s]) - 1)]
  })
  block <- Filter(function(b) any(grepl("papers.csv", b, fixed = TRUE)),
                  blocks)[[1]]
  command <- grep("^\\$ quindle-tables --records[^|]* papers\\.csv$", readme,
                  value = TRUE)[1]
  options <- strsplit(sub("^\\$ quindle-tables (.*) papers\\.csv$", "\\1",
                          command), " ")[[1]]

  old <- setwd(root)
  on.exit(setwd(old))
  # Any warning of the example's own would be a fault of its own.
  got <- withCallingHandlers(
    eval(parse(text = block), envir = new.env()),
    warning = function(w) stop("the example warned: ", conditionMessage(w))
  )
  output <- tempfile(fileext = ".csv")
  on.exit(unlink(output), add = TRUE)
  status <- system2(Sys.getenv("QUINDLE_TABLES"),
                    c("-q", options, "-o", shQuote(output),
                      "tests/data/papers.csv"))
  expect_identical(status, 0L)
  theirs <- utils::read.csv(output, colClasses = "character",
                            na.strings = NULL, check.names = FALSE)
  expect_identical(names(got), names(theirs))
  for (name in names(theirs)) {
    expect_identical(as_tool_text(got[[name]]), theirs[[name]], info = name)
  }
  # The paper of 2020 with two blank flags and G "x" is a G paper.
  expect_identical(theirs$G[2], "1")
  expect_identical(theirs$unplaced[2], "0")
})
