# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

# quindle_compare() against a hand computation, with the same bits Python's
# quindle.compare() gives (its test holds the same z and p); the tidy and
# glance forms of results.

x <- list(T_mbit = -170.93, T_se = 12.34)
y <- list(T_mbit = -150.10, T_se = 9.87)
z <- -1.318215825403292
p <- 0.18743140933706334

years <- data.frame(
  year = c(2020, 2021, 2022),
  UI = c(51, 62, 70), UG = c(120, 131, 140), IG = c(8, 11, 9),
  UIG = c(14, 19, 25), U = c(880, 910, 960), I = c(40, 38, 45),
  G = c(75, 80, 77), other = c(3, 2, 0)
)

test_that("a comparison gives the hand-computed figures", {
  out <- quindle_compare(x, y)
  expect_s3_class(out, "quindle_comparison")
  expect_identical(names(out), c("T_x", "T_y", "difference", "se", "z", "p",
                                 "lo", "hi", "error"))
  expect_identical(c(out$T_x, out$T_y, out$difference, out$se),
                   c(-170.93, -150.10, -20.83, 15.8))
  expect_equal(out$z, -20.83 / sqrt(12.34^2 + 9.87^2), tolerance = 1e-15)
  expect_equal(out$p, 2 * pnorm(-abs(out$z)), tolerance = 1e-13)
  expect_identical(c(out$z, out$p), c(z, p))
  expect_identical(c(out$lo, out$hi), c(-51.8, 10.14))
  expect_identical(out$error, NA_character_)
  back <- quindle_compare(y, x)
  expect_identical(c(back$difference, back$z, back$p), c(20.83, -z, p))
  expect_lt(quindle_compare(x, y, level = 0.5)$hi, out$hi)
})

test_that("rows of a result compare in every form, one with many", {
  out <- quindle_tables(years, uncertainty = TRUE)
  expected <- quindle_compare(out[1, ], out[3, ])
  expect_identical(expected$difference, round(out$T_mbit[1] - out$T_mbit[3], 2))
  same <- quindle_compare(unlist(out[1, c("T_mbit", "T_se")]), as.list(out[3, ]))
  expect_identical(unclass(same)[1:8], unclass(expected)[1:8])
  against <- quindle_compare(out[1, ], out[out$year > 2020, ])
  expect_identical(row.names(against), c("2", "3"))
  expect_identical(against$difference,
                   round(out$T_mbit[1] - out$T_mbit[2:3], 2))
  expect_identical(nrow(quindle_compare(out[1:2, ], out[2:3, ])), 2L)
})

test_that("a comparison says why figures are missing", {
  out <- quindle_compare(data.frame(T_mbit = c(1, NA, 3), T_se = c(1, 1, NA)),
                         y)
  expect_identical(out$error, c(
    NA, "x has no T_mbit: its table has no figures to compare.",
    "x has no T_se: its table has no standard error, so the difference has none."
  ))
  expect_identical(out$difference[c(1, 3)], c(151.1, 153.1))
  expect_true(is.na(out$se[3]) && is.na(out$p[3]))
})

test_that("a comparison is refused in the package's words", {
  cases <- list(
    list(years, x, "x has no column T_mbit: give the rows of tables computed with uncertainty = TRUE."),
    list(x, list(T_mbit = 1), "y has no column T_se: compute its tables with uncertainty = TRUE."),
    list(data.frame(T_mbit = 1:2, T_se = 1), data.frame(T_mbit = 1:3, T_se = 1),
         "x has 2 rows and y has 3: compare the same number of tables, or one table with many."),
    list(list(T_mbit = "a", T_se = 1), y, "x's T_mbit holds values of class character"),
    list("2020", y, "x must be rows of a result")
  )
  for (case in cases) {
    expect_error(quindle_compare(case[[1]], case[[2]]), case[[3]], fixed = TRUE)
  }
  expect_error(quindle_compare(x, y, level = 1.5),
               "level is a share between 0 and 1, such as 0.95, not 1.5.",
               fixed = TRUE)
})

test_that("quindle_tidy() gives one row a table and figure", {
  out <- quindle_tables(years, uncertainty = TRUE, bootstrap = 200, seed = 7)
  long <- quindle_tidy(out)
  expect_identical(names(long), c("year", "term", "estimate", "std.error",
                                  "statistic", "p.value", "conf.low",
                                  "conf.high"))
  expect_identical(long$year, rep(years$year, each = 3))
  expect_identical(long$term, rep(c("T", "I", "R"), 3))
  t <- long[long$term == "T", ]
  i <- long[long$term == "I", ]
  r <- long[long$term == "R", ]
  expect_identical(c(t$estimate, t$std.error, t$conf.low, t$conf.high),
                   c(out$T_mbit, out$T_se, out$T_lo, out$T_hi))
  expect_identical(c(i$estimate, i$std.error, i$statistic, i$p.value),
                   c(out$I_mbit, out$I_se, out$G2, out$p))
  expect_identical(c(r$estimate, r$conf.low), c(out$R_mbit, out$R_lo))
  expect_true(all(is.na(c(t$statistic, r$std.error))))
  plain <- quindle_tidy(quindle_tables(years))
  expect_true(all(is.na(plain$std.error)))
  expect_identical(plain$estimate[1:3],
                   unlist(quindle_tables(years)[1, c("T_mbit", "I_mbit", "R_mbit")],
                          use.names = FALSE))
})

test_that("tidy and glance keep tables that could not be computed", {
  frame <- years
  frame$UI <- c("51", "abc", "70")
  out <- suppressWarnings(quindle_tables(frame, uncertainty = TRUE))
  long <- quindle_tidy(out)
  expect_identical(nrow(long), 9L)
  expect_true(all(is.na(long$estimate[4:6])))
  one <- quindle_glance(out)
  expect_identical(names(one), c("year", "statistic", "p.value", "df",
                                 "convergence", "iterations", "error"))
  expect_identical(one$error, out$error)
  expect_identical(one$statistic, out$G2)
  expect_identical(one$df, rep(1L, 3))
})

test_that("tidy() of the generics takes a comparison; records keep labels", {
  skip_if_not_installed("generics")
  long <- generics::tidy(quindle_compare(x, y))
  expect_identical(unlist(long[1, -1], use.names = FALSE),
                   c(-20.83, 15.8, z, p, -51.8, 10.14))
  expect_identical(long$term, "difference")
  papers <- data.frame(country = c("A", "A", "B"), U = c(1, 1, 0),
                       I = c(1, 0, 1), G = c(0, 1, 1))
  counted <- quindle_records(papers, by = "country", uncertainty = TRUE)
  expect_identical(names(quindle_tidy(counted))[1:2], c("country", "term"))
  expect_false("unplaced" %in% names(quindle_glance(counted)))
  expect_error(quindle_tidy(data.frame(T_UIG_mbit = 1)), "quindle_measures()",
               fixed = TRUE)
})

test_that("the sample works come with the package", {
  works <- system.file("extdata", "works.jsonl", package = "quindle")
  expect_true(nzchar(works) && file.exists(works))
})
