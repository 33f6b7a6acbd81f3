# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# Rows a second of the R package's quindle_tables() on a frame of 200,000
# tables, beside the command-line tool quindle-tables on the same tables
# written as a CSV file, both on every core. The package's time is the call
# alone (the frame is in memory already); the tool's is the whole command,
# reading and writing its files. Best of three runs each.
#
#   Rscript bench/r_bench.R build/release/tool/quindle-tables [ROWS]
#
# The installed package is used (R_LIBS may name the library).

args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: Rscript bench/r_bench.R QUINDLE_TABLES [ROWS]")
tool <- args[1]
rows <- if (length(args) > 1) as.integer(args[2]) else 200000L
library(quindle)

# Ordinary tables: every count from 1 to 999, so that none has an empty cell
# (such tables fit slowly and would measure the fitting, not the package).
set.seed(1)
counts <- c("UI", "UG", "IG", "UIG", "U", "I", "G", "other")
numbers <- as.data.frame(matrix(floor(runif(8 * rows) * 999) + 1, ncol = 8))
names(numbers) <- counts
texts <- numbers
texts[] <- lapply(numbers, function(x) sprintf("%.0f", x))

input <- tempfile(fileext = ".csv")
output <- tempfile(fileext = ".csv")
utils::write.csv(texts, input, row.names = FALSE, quote = FALSE)

best <- function(run) {
  min(vapply(1:3, function(i) system.time(run())[["elapsed"]], 0))
}
threads <- parallel::detectCores()
seconds <- c(
  "quindle_tables(), number columns" = best(function() quindle_tables(numbers)),
  "quindle_tables(), text columns" = best(function() quindle_tables(texts)),
  "quindle-tables (CSV file to CSV file)" = best(function() {
    status <- system2(tool, c("-q", "-o", shQuote(output), shQuote(input)))
    if (status != 0) stop("quindle-tables failed")
  })
)
unlink(c(input, output))
cat(sprintf("%d tables, %d threads\n", rows, threads))
for (name in names(seconds)) {
  cat(sprintf("%-40s %8.3f s %10.0f rows a second\n", name, seconds[[name]],
              rows / seconds[[name]]))
}
tool_rate <- rows / seconds[[3]]
cat(sprintf("package / tool: numbers %.2f, texts %.2f\n",
            (rows / seconds[[1]]) / tool_rate, (rows / seconds[[2]]) / tool_rate))
