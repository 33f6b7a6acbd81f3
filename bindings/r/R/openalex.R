# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT

#' Count OpenAlex works by their mix of actors, and compute each group's figures
#'
#' Reads OpenAlex works from files, counts them into tables of the eight
#' counts, one table for each group (each year, each country, ...), and adds
#' each table's T(uig), I and R. The reading and counting are those of
#' `quindle-tables --openalex`, compiled into the package: the same files
#' give the same counts and figures, to the last bit.
#'
#' **Files.** Plain or gzip (told by their content): JSON Lines, as the
#' snapshot holds them; API pages, on one line or pretty-printed; arrays of
#' works; any sequence of these, however each is formatted; a byte-order
#' mark is skipped. A text that is not a work is named in a warning with its
#' file and line, and counted as unplaced; a gzip file that ends early is
#' named as cut short, and the works before the cut are counted.
#'
#' **Actors.** A work's actors are the types of the institutions of its
#' authorships: `education` is U, `company` I, `government` G, every other
#' type none; `map` changes that. An institution typed `funder`, or not typed,
#' takes the type its id has elsewhere in the works read (the most frequent);
#' files of institution records (`institutions`) type every institution they
#' hold, over the works' own types. A work counts once, in one of the eight
#' cells, or in `unplaced` when none of its institutions is typed or it has
#' no group.
#'
#' **Each work once.** A work is known by its id: one seen again, in any
#' file, is passed over, and the summary says how many. `keep_duplicates =
#' TRUE` counts every copy, for snapshots whose ids are unique.
#'
#' @param files The files of works, a character vector.
#' @param by Dotted paths to fields of a work, one group column each:
#'   `"publication_year"` (the default), `"type"`, `"country"` (the
#'   institutions' country codes), `"primary_topic.field.display_name"`,
#'   `"authorships.countries"`. Where a path holds a list, each distinct value
#'   is a group.
#' @param map A named character vector of institution types and the actor
#'   each stands for, `"U"`, `"I"`, `"G"` or `"none"`, such as
#'   `c(funder = "G")`.
#' @param institutions Files of OpenAlex institution records (from the
#'   snapshot or the API's `/institutions`), or `NULL`.
#' @param keep_duplicates `TRUE` counts a work as often as it appears.
#' @param no_xpac `TRUE` leaves out works marked `is_xpac`.
#' @param threads Files read at once, and threads that compute: a whole
#'   number, 0 (the default) for one a core. The counts do not depend on it.
#' @param progress `TRUE` shows how far the reading is, as `quindle-tables`
#'   shows it, on one line of standard error (the message connection)
#'   redrawn at most four times a second after the first second and taken
#'   away at the end: the megabytes read (of the files' size), works read,
#'   the speed and the time left. By default, in interactive sessions.
#' @param uncertainty,bootstrap,level,seed How sure each group's figures
#'   are, as [quindle_tables()] adds them; the groups are numbered in the
#'   order of the result, as `quindle-tables --openalex` numbers them.
#' @param actors The actors, three to six letters; `"UIG"`, the default,
#'   counts as described above. With others, such as `"UIGP"`, `map` may
#'   name any of them (`c(nonprofit = "P")`), the counts are the columns of
#'   every mix of them, and the figures those [quindle_tables()] adds with
#'   the same `actors`, as `quindle-tables --openalex --actors` gives them.
#' @param foreign `NULL`, or a country's two-letter code, such as `"NL"`:
#'   the actor F (added to `actors` if they lack it) is present on a work
#'   with an institution outside that country, as
#'   `quindle-tables --openalex --foreign` counts it.
#' @return A data frame, one row a group, sorted as the tool sorts the
#'   groups: the group columns, named by their paths (numbers where every
#'   value is one, such as a year; `NA` for works with no value); the counts
#'   `UI`, `UG`, `IG`, `UIG`, `U`, `I`, `G`, `other` and `unplaced` (with
#'   other `actors`, the counts of every mix of them); then the figures as
#'   [quindle_tables()] adds them.
#'
#'   `attr(x, "summary")` is a list of what was read, for a study to report:
#'   `files`, `cut_short`, `works_read`, `duplicates` (passed over), `xpac`,
#'   `xpac_left_out`, `counted`, `unplaced`, `not_works`, `problems`,
#'   `institution_records`, `retyped_from_works`,
#'   `retyped_from_institutions`, `unresolved`; `complete`, `TRUE` when
#'   every work read was counted and placed and every group computed (the
#'   tool's exit status 0); `cut_short_files`; `most_unresolved`, a data
#'   frame of the ten untyped institutions on most works (`id`, `name`,
#'   `type`, `works`); and `text`, the summary as the tool writes it.
#'
#'   One warning says how many texts could not be counted (not a work, or a
#'   work with no group) and names the first ten; another gives the summary
#'   when not every work was counted and placed. An R error for a file that
#'   cannot be read, a path of `by` that is no path or at which no work read
#'   has a value, a `map` entry that is not an actor, or `actors` or
#'   `foreign` that cannot be; also where the package was built without
#'   simdjson, saying what to install.
#'
#'   An interrupt (Ctrl-C, Esc) stops the reading within a second, and goes
#'   on as R's own interrupt condition; nothing is returned.
#' @seealso [quindle_records()] for papers already in a data frame.
#' @export
#' @examplesIf quindle:::.works_reader()
#' works <- system.file("extdata", "works.jsonl", package = "quindle")
#' counted <- quindle_openalex(works, map = c(funder = "G"))
#' counted[, c("publication_year", "UI", "UG", "G", "unplaced", "T_mbit")]
#' attr(counted, "summary")$works_read
quindle_openalex <- function(files, by = "publication_year", map = NULL,
                             institutions = NULL, keep_duplicates = FALSE,
                             no_xpac = FALSE,
                             threads = getOption("quindle.threads", 0L),
                             uncertainty = FALSE, bootstrap = NULL,
                             level = 0.95, seed = NULL,
                             progress = interactive(), actors = "UIG",
                             foreign = NULL) {
  texts <- function(value, name) {
    if (is.null(value)) return(character(0))
    if (!is.character(value) || anyNA(value)) {
      stop(sprintf("%s must be a character vector of %s.", name,
                   if (name == "by") "paths" else "file names"),
           call. = FALSE)
    }
    value
  }
  files <- path.expand(texts(files, "files"))
  by <- texts(by, "by")
  institutions <- path.expand(texts(institutions, "institutions"))
  for (flag in c("keep_duplicates", "no_xpac", "progress")) {
    value <- get(flag)
    if (!is.logical(value) || length(value) != 1 || is.na(value)) {
      stop(sprintf("%s must be TRUE or FALSE.", flag), call. = FALSE)
    }
  }
  if (!is.null(map) && (!is.character(map) || is.null(names(map)) ||
                        anyNA(map) || anyNA(names(map)))) {
    stop("map must be a named character vector, such as ",
         "c(funder = \"G\", company = \"none\").", call. = FALSE)
  }
  threads <- thread_count(threads)
  if (!is.character(actors) || length(actors) != 1 || is.na(actors)) {
    stop("actors must be one text of three to six letters, such as \"UIGP\".",
         call. = FALSE)
  }
  if (!is.null(foreign) &&
      (!is.character(foreign) || length(foreign) != 1 || is.na(foreign) ||
       !nzchar(foreign))) {
    stop("foreign must be one country's two-letter code, such as \"NL\".",
         call. = FALSE)
  }
  request <- uncertainty_request(uncertainty, bootstrap, level, seed)
  mappings <- if (is.null(map)) character(0) else paste0(names(map), "=", map)
  counted <- .count_works(files, by, mappings, institutions, keep_duplicates,
                          no_xpac, threads, progress, function(text) {
                            message(text, appendLF = FALSE)
                          }, actors, if (is.null(foreign)) "" else foreign)
  if (is.character(counted)) stop(counted, call. = FALSE)

  if (nzchar(counted$problems_warning)) {
    warning(counted$problems_warning, call. = FALSE)
  }
  summary <- counted$summary
  if (!summary$complete) {
    warning(sub("\n$", "", summary$text), call. = FALSE)
  }
  most <- summary$most_unresolved
  most$type[most$type == ""] <- NA_character_
  summary$most_unresolved <- structure(
    most, class = "data.frame", row.names = .set_row_names(length(most$id)))

  groups <- lapply(seq_along(counted$names), function(g) {
    values <- counted$values[[g]]
    values[values == ""] <- NA_character_
    if (g %in% counted$numbers) values <- utils::type.convert(values, as.is = TRUE)
    values
  })
  counts <- lapply(counted$counts, function(x) {
    if (all(x <= .Machine$integer.max)) as.integer(x) else x
  })
  columns <- c(groups, counts)
  names(columns) <- c(counted$names, names(counted$counts))
  result <- structure(columns, class = "data.frame",
                      row.names = .set_row_names(length(counts[[1]])))
  result <- compute_tables(result, threads, "na", warn = TRUE,
                           request = request, actors = counted$letters)
  attr(result, "summary") <- summary
  result
}
