# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# quindle_openalex(): works counted as quindle-tables --openalex counts them,
# cell for cell and bit for bit (where QUINDLE_TABLES names the tool), with
# the summary, the warnings and the refusals in the package's words.

works <- function(...) {
  file.path(system.file("extdata", package = "quindle"), c(...))
}

counting <- function(...) {
  said <- character(0)
  out <- withCallingHandlers(quindle_openalex(...), warning = function(w) {
    said <<- c(said, conditionMessage(w))
    invokeRestart("muffleWarning")
  })
  list(out = out, said = said)
}

cases <- list(
  list(files = "works.jsonl", args = list(), options = character(0)),
  list(files = c("works-part1.jsonl", "works-part2.jsonl",
                 "works-cut.jsonl.gz"),
       args = list(by = "country"), options = c("--by", "country")),
  list(files = "works.jsonl",
       args = list(institutions = works("institutions.json"),
                   no_xpac = TRUE),
       options = c("--institutions", works("institutions.json"),
                   "--no-xpac")),
  list(files = c("works-mixed.json", "works-array-pretty.json",
                 "works-bom.jsonl"),
       args = list(keep_duplicates = TRUE, map = c(funder = "G"),
                   by = c("type", "authorships.countries"), threads = 2),
       options = c("--keep-duplicates", "--map", "funder=G", "--by",
                   "type,authorships.countries", "--jobs", "2")),
  list(files = c("works-broken.jsonl", "works-stream.json"),
       args = list(by = "primary_topic.field.display_name",
                   uncertainty = TRUE, bootstrap = 200, seed = 7),
       options = c("--by", "primary_topic.field.display_name",
                   "--uncertainty", "--bootstrap", "200", "--seed", "7"))
)

test_that("the tool's counts, figures, sentences and status", {
  skip_if_not(quindle:::.works_reader(), "built without simdjson")
  tool <- Sys.getenv("QUINDLE_TABLES")
  skip_if(tool == "", "QUINDLE_TABLES does not name the quindle-tables tool")
  for (case in cases) {
    got <- do.call(counting, c(list(works(case$files)), case$args))
    output <- tempfile(fileext = ".csv")
    errors <- tempfile()
    status <- system2(tool, c("--openalex", "--quiet",
                              shQuote(works(case$files)), shQuote(case$options),
                              "-o", shQuote(output)), stderr = errors)
    theirs <- utils::read.csv(output, colClasses = "character",
                              na.strings = NULL, check.names = FALSE)
    said <- readLines(errors)
    unlink(c(output, errors))
    # The tool begins a refusal of a table's counts together with its line;
    # a frame's sits in its row and names no place.
    placed <- grepl("^line [0-9]+: ", theirs$error)
    rest <- sub("^line [0-9]+: ", "", theirs$error[placed])
    theirs$error[placed] <- paste0(toupper(substr(rest, 1, 1)),
                                   substring(rest, 2))
    expect_identical(names(got$out), names(theirs))
    for (name in names(theirs)) {
      expect_identical(as_tool_text(got$out[[name]]), theirs[[name]],
                       info = paste(case$files[1], name))
    }
    summary <- attr(got$out, "summary")
    expect_identical(summary$complete, status == 0)
    expect_identical(length(got$said) == 0, summary$complete)
    # Each text the tool names is named alike.
    for (problem in utils::tail(strsplit(got$said[1], "\n")[[1]], -1)) {
      if (startsWith(got$said[1], "1 text") ||
          grepl("texts could not", got$said[1])) {
        expect_true(paste0("quindle-tables: ", problem,
                           "; left out, counted as unplaced.") %in%
                      said, info = problem)
      }
    }
  }
})

test_that("the summary, in figures and in the package's words", {
  skip_if_not(quindle:::.works_reader(), "built without simdjson")
  got <- counting(works("works-part1.jsonl", "works-part2.jsonl",
                        "works-cut.jsonl.gz"), by = "country")
  summary <- attr(got$out, "summary")
  expect_identical(summary$files, 3)
  expect_identical(summary$cut_short, 1)
  expect_gt(summary$duplicates, 0)
  expect_false(summary$complete)
  expect_identical(summary$works_read,
                   summary$duplicates + summary$counted + summary$unplaced)
  expect_true(any(grepl("duplicates passed over", got$said)))
  expect_true(any(grepl("cut short", got$said)))
  expect_match(summary$text, "institutions = FILE", fixed = TRUE)
  expect_false(grepl("--", summary$text, fixed = TRUE))
  expect_s3_class(summary$most_unresolved, "data.frame")
  expect_identical(got$out$country, c("BR", "NL", "US", NA))

  got <- counting(works("works.jsonl"),
                  institutions = works("institutions.json"))
  expect_identical(got$said, character(0))
  expect_identical(got$out$publication_year, c(2020L, 2021L, 2022L))
  expect_identical(got$out$UG, c(2L, 0L, 1L))
  expect_identical(attr(got$out, "summary")$retyped_from_institutions, 2)
})

test_that("refusals name the arguments", {
  skip_if_not(quindle:::.works_reader(), "built without simdjson")
  file <- works("works.jsonl")
  expect_error(quindle_openalex(file, by = "a..b"), "by = \"a..b\"",
               fixed = TRUE)
  expect_error(quindle_openalex(file, map = c(funder = "X")),
               "map = c(funder = \"X\")", fixed = TRUE)
  expect_error(quindle_openalex(works("no-such-file.json")), "cannot read")
  expect_error(quindle_openalex(file, no_xpac = 1),
               "no_xpac must be TRUE or FALSE")
  expect_error(quindle_openalex(file, threads = 1.5), "threads must be")
})

test_that("every shape of the same works gives the same counts", {
  skip_if_not(quindle:::.works_reader(), "built without simdjson")
  shapes <- c("works.jsonl", "works.jsonl.gz", "works-array.json",
              "works-array-pretty.json", "works-pages.json",
              "works-stream.json", "works-bom.jsonl", "works-gzip.json")
  first <- counting(works(shapes[1]))$out
  for (shape in shapes[-1]) {
    out <- counting(works(shape))$out
    attr(out, "summary") <- attr(first, "summary") <- NULL
    expect_identical(out[names(out) != "error"], first[names(first) != "error"],
                     info = shape)
  }
})

test_that("progress draws the tool's line and changes nothing", {
  skip_on_os("windows")
  skip_if(Sys.which("mkfifo") == "", "no mkfifo")
  expected <- counting(works("works.jsonl"))$out
  shown <- function(...) {
    pipe <- tempfile(fileext = ".pipe")
    on.exit(unlink(pipe))
    system2("mkfifo", pipe)
    # Fed once the first second, when the line is first drawn, has passed.
    system2("sh", c("-c", shQuote(sprintf("sleep 1.5; cat %s > %s",
                                          shQuote(works("works.jsonl")),
                                          shQuote(pipe)))),
            wait = FALSE)
    said <- character(0)
    out <- withCallingHandlers(
      suppressWarnings(quindle_openalex(pipe, ...)),
      message = function(m) {
        said <<- c(said, conditionMessage(m))
        invokeRestart("muffleMessage")
      })
    expect_equal(out, expected)
    paste(said, collapse = "")
  }
  expect_identical(shown(), "")  # off where the session is not interactive
  said <- shown(progress = TRUE)
  # The tool's words; the size of a pipe is not known.
  expect_match(said, "^\r0\\.0 MB read, 0 works, ")
  line <- strsplit(said, "\r", fixed = TRUE)[[1]][2]
  expect_true(endsWith(said, paste0("\r", strrep(" ", nchar(line)), "\r")))
  expect_error(quindle_openalex(works("works.jsonl"), progress = NA),
               "progress must be TRUE or FALSE")
})
