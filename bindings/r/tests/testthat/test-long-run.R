# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# A long run of few tables: an interrupt stops it within the resampling of a
# table, and the figures are the same on any number of threads, as the
# pieces of one table go to every thread.

few_tables <- function(count) {
  data.frame(UI = 900 + seq_len(count), UG = 1200, IG = 1400, UIG = 200,
             U = 400, I = 600, G = 800, other = 1600)
}

test_that("an interrupt stops thirty tables of long bootstraps", {
  # Minutes of work, in an R of its own that the test interrupts 2 s in:
  # 30 tables of three million resamples each.
  ready <- tempfile()
  said <- tempfile()
  script <- tempfile(fileext = ".R")
  on.exit(unlink(c(ready, said, script)))
  # The R started below finds this package where this R found it, whatever
  # folder the tests run in.
  library_folder <- dirname(find.package("quindle"))
  writeLines(c(
    sprintf("library(quindle, lib.loc = %s)", deparse(library_folder)),
    "frame <- data.frame(UI = 900 + 1:30, UG = 1200, IG = 1400, UIG = 200,",
    "                    U = 400, I = 600, G = 800, other = 1600)",
    sprintf("writeLines(as.character(Sys.getpid()), %s)", deparse(ready)),
    "result <- tryCatch({",
    "  quindle_tables(frame, bootstrap = 3e6, threads = 2)",
    "  'finished'",
    "}, interrupt = function(condition) 'interrupted')",
    sprintf("writeLines(result, %s)", deparse(said))), script)
  system2(file.path(R.home("bin"), "Rscript"), shQuote(script), wait = FALSE,
          stdout = FALSE, stderr = FALSE)
  waited <- 0
  while (!file.exists(ready) && waited < 120) {
    Sys.sleep(0.1)
    waited <- waited + 0.1
  }
  expect_true(file.exists(ready))
  Sys.sleep(0.2) # the pid is written whole
  pid <- as.integer(readLines(ready))
  Sys.sleep(2)
  pressed <- Sys.time()
  tools::pskill(pid, tools::SIGINT)
  while (!(file.exists(said) && length(readLines(said)) > 0) &&
         difftime(Sys.time(), pressed, units = "secs") < 120) {
    Sys.sleep(0.05)
  }
  stopped <- as.numeric(difftime(Sys.time(), pressed, units = "secs"))
  if (!file.exists(said)) tools::pskill(pid, tools::SIGKILL)
  expect_identical(readLines(said), "interrupted")
  # Within a second on a quiet machine; the bound leaves room for a busy one.
  expect_lt(stopped, 10)
})

test_that("the same figures on one, two and three threads", {
  for (count in c(1, 3)) {
    # 40,000 resamples are drawn in several blocks, each table's resamples
    # computed on every thread.
    frame <- few_tables(count)
    alone <- quindle_tables(frame, bootstrap = 40000, seed = 7, threads = 1)
    for (threads in 2:3) {
      expect_identical(quindle_tables(frame, bootstrap = 40000, seed = 7,
                                      threads = threads), alone)
    }
  }
})
