/* SPDX-FileCopyrightText: The Quindle developers
 * SPDX-License-Identifier: MIT */

/* Quindle's C interface: the tables of a data frame computed, and papers
 * counted into tables, by the same C++ as the window and quindle-tables.
 * A language's package is a thin layer over it: it hands over its columns
 * as plain arrays and takes back plain arrays and UTF-8 texts, so it needs
 * no compiled part of its own and no particular version of its language.
 *
 * Every call that can fail returns an answer, which the caller frees with
 * quindle_free. Nothing is kept between calls. */
#ifndef QUINDLE_C_QUINDLE_H
#define QUINDLE_C_QUINDLE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define QUINDLE_API __attribute__((visibility("default")))
#else
#define QUINDLE_API
#endif

/* What a column holds, one value a row. */
enum {
  QUINDLE_REALS = 0,    /* double */
  QUINDLE_INTEGERS = 1, /* int64_t */
  QUINDLE_NATURALS = 2, /* uint64_t */
  QUINDLE_FLAGS = 3,    /* uint8_t, 0 false, anything else true */
  QUINDLE_TEXTS = 4,    /* UTF-8 texts; and doubles where `real` says */
  QUINDLE_UNREAD = 5    /* a column the call does not read */
};

typedef struct quindle_column {
  int32_t kind;
  /* REALS, INTEGERS, NATURALS, FLAGS: the values. TEXTS: one double a row,
   * read only at the rows `real` marks. */
  const void* values;
  /* TEXTS: every row's text, one after another; row r's ends at ends[r]
   * and begins where row r - 1's ends (row 0's at 0). Or, with `ends`
   * NULL, every row's text followed by a NUL byte (no text holding one). */
  const char* text;
  const int64_t* ends;
  /* TEXTS: NULL, or one a row, nonzero where the row's value is the number
   * in `values` rather than a text. */
  const uint8_t* real;
  /* NULL, or one a row: nonzero where the value is missing (unknown). */
  const uint8_t* missing;
} quindle_column;

/* Where the figures of every row are written, one element a row. */
typedef struct quindle_figures {
  double* T;
  double* I;
  double* R;
  double* convergence; /* each NaN where the figure is absent */
  int64_t* iterations;
  uint8_t* ran; /* whether the fitting ran: iterations means something */
} quindle_figures;

typedef struct quindle_answer quindle_answer;

/* How a call ended. */
enum {
  QUINDLE_DONE = 0,
  QUINDLE_REFUSED = 1, /* the call cannot be understood: see the message */
  QUINDLE_STOPPED = 2, /* *stop was set, or a watch answered 0 */
  QUINDLE_FAILED = 3   /* an internal fault: see the message */
};

/* How the caller writes its arguments, for the sentences that name them;
 * each a UTF-8 text, or NULL for the command-line tool's words. {name}
 * stands for a column's name; in map_entry {type} and {actor} for the two
 * sides of an entry, {entry} for both as "TYPE=ACTOR". */
typedef struct quindle_words {
  const char* by_column;     /* a group column named, e.g. by="{name}" */
  const char* types_column;  /* the column of types named */
  const char* types;         /* the argument naming the column of types */
  const char* map_entry;     /* one entry of the map of types to actors */
  const char* actors;        /* the actors U, I and G a map entry may name;
                                other actors are each written in quotes */
  const char* missing_zero;  /* the argument reading missing counts as 0 */
  const char* missing_no;    /* the argument reading missing flags as no */
  const char* bootstrap;     /* the argument giving B, the resamples */
  const char* level;         /* the argument giving the intervals' level */
  const char* seed;          /* the argument giving the seed */
  const char* actor_letters; /* the argument naming the actors, actors */
  const char* missing_na;    /* the argument leaving a row with a missing
                                count without figures */
} quindle_words;

/* How sure the figures are: the columns asked for beside them. */
typedef struct quindle_uncertainty {
  int32_t standard_errors; /* nonzero: T_se, I_se, G2, p and T_mm */
  double replicates;       /* B of the bootstrap, 0 for none */
  double level;            /* the intervals' level, such as 0.95 */
  double seed;             /* a whole number from 0 to 2^53 - 1; NaN: 1 */
} quindle_uncertainty;

QUINDLE_API int32_t quindle_status(const quindle_answer* answer);
/* The sentence of a refused or failed call; of a done call, a warning for
 * the researcher, or an empty text. */
QUINDLE_API const char* quindle_message(const quindle_answer* answer,
                                        int64_t* size);
/* The notes of an answer: one a row that has something to say (a table's
 * error, a paper that could not be read), `rows` in increasing order; note
 * n's text ends at ends[n] in `text`. Returns how many. */
QUINDLE_API int64_t quindle_notes(const quindle_answer* answer,
                                  const int64_t** rows, const int64_t** ends,
                                  const char** text);
/* The answer's fields, each a list named as the call that gave it says
 * (numbers "counts", texts "names", ...). Each returns how many the list
 * holds, or -1 for a name the answer does not have, so that a name asked
 * wrongly is not taken for an empty list. */
/* A list of whole numbers. */
QUINDLE_API int64_t quindle_answer_numbers(const quindle_answer* answer,
                                           const char* name,
                                           const int64_t** values);
/* A list of texts: text n ends at ends[n] in `text` and begins where text
 * n - 1 ends (text 0 at 0). */
QUINDLE_API int64_t quindle_answer_texts(const quindle_answer* answer,
                                         const char* name, const int64_t** ends,
                                         const char** text);
/* A list of doubles. */
QUINDLE_API int64_t quindle_answer_reals(const quindle_answer* answer,
                                         const char* name,
                                         const double** values);
QUINDLE_API void quindle_free(quindle_answer* answer);

/* The eight cells' short names, in cell order (other, I, U, UI, G, IG, UG,
 * UIG), separated by single spaces. */
QUINDLE_API const char* quindle_cell_names(void);

/* The positions of the eight count columns among `names` (UTF-8, `count`
 * of them), in cell order: numbers "counts". Refused, naming every count
 * column missing or named twice. */
QUINDLE_API quindle_answer* quindle_count_columns(const char* const* names,
                                                  int64_t count);

/* The columns `request` adds, in order: texts "columns". Refused, naming the
 * argument in `words`, for a B, level or seed out of range. */
QUINDLE_API quindle_answer* quindle_uncertainty_columns(
    const quindle_uncertainty* request, const quindle_words* words);

/* Asked by quindle_tables and quindle_actor_tables on the calling thread
 * about ten times a second while other threads compute, with `data`;
 * answers nonzero to go on, 0 to stop: a table being computed stops too,
 * within its resampling or its fit, so a call stops within a fraction of a
 * second however long its tables. A language whose interrupt can only be
 * looked for on its own thread (R) stops a long frame so. */
typedef int32_t (*quindle_rows_watch)(void* data);

/* Computes `rows` tables. `counts` are the eight count columns in cell
 * order, `names` what a sentence calls each. A missing count leaves its
 * row without figures, with a note naming it, unless `missing_as_zero`;
 * the answer's message then says how many rows. With `missing_as_zero` a
 * missing count is read as 0, as a blank field of a file: numbers
 * "zero_rows" are the rows that had one (from 0), texts "zero_columns" the
 * count columns missing in any, and the message says so, numbering the
 * rows from 1 (quindle_zero_counts_sentence words it with other labels).
 * Computes on `threads` threads (0: one a core), a table's resamples on
 * every thread that has no table of its own, and stops soon after *stop (if
 * given) becomes nonzero, or `watch` (if given) answers 0. The notes are the
 * rows' errors; texts "failed" is one text, the warning saying how many
 * tables with every count given could not be computed in full (the column
 * error saying why) and how many had counts the bootstrap cannot resample,
 * or empty. With `uncertainty` (or NULL), the columns
 * quindle_uncertainty_columns names go to `more`, one column after another,
 * `rows` values each (NaN where absent), row r being the table numbered
 * r + 1 as the tool numbers the rows of a file. */
QUINDLE_API quindle_answer* quindle_tables(
    const quindle_column* counts, const char* const* names, int64_t rows,
    int32_t threads, int32_t missing_as_zero, const quindle_words* words,
    const quindle_uncertainty* uncertainty, const volatile int32_t* stop,
    quindle_rows_watch watch, void* watch_data, const quindle_figures* out,
    double* more);

/* The warning of a frame in which `rows` rows had a missing count read as
 * 0: the message, labelling the first of them by `labels` (`named` of
 * them, as the caller labels rows; the sentence names at most five) and
 * naming the `column_count` count columns of `columns`. */
QUINDLE_API quindle_answer* quindle_zero_counts_sentence(
    int64_t rows, const char* const* labels, int64_t named,
    const char* const* columns, int64_t column_count,
    const quindle_words* words);

/* The actors named by `actors` as checked: texts "letters", one text, their
 * letters in capitals. Refused, naming the argument in `words`, for actors
 * that are not three to six letters, none twice. */
QUINDLE_API quindle_answer* quindle_actor_letters(const char* actors,
                                                  const quindle_words* words);

/* The columns of tables of the actors named by `actors`, three to six
 * letters, among `names` (UTF-8, `count` of them). Texts "letters": one
 * text, the actors' letters as checked (in capitals). Numbers "counts": the
 * positions of the 2^N count columns, indexed by subset (bit j set when the
 * actor of letter j is present; 0 is other). Numbers "kinds": each figure
 * column's kind, 0 a number, 1 a whole number, 2 a text. Texts "names": the
 * figure columns' names, as quindle-tables --actors writes them, with those
 * `uncertainty` asks for (NULL: none). Texts "note": one text, a warning
 * naming the label columns named like counts of other actors, or empty.
 * Refused, in `words`, for actors that are not three to six letters, none
 * twice, a count column missing or named twice, or a request out of range.
 */
QUINDLE_API quindle_answer* quindle_actor_columns(
    const char* const* names, int64_t count, const char* actors,
    const quindle_words* words, const quindle_uncertainty* uncertainty);

/* Computes `rows` tables of `actors`. `counts` are the 2^N count columns
 * indexed by subset, `names` their names. A missing count leaves its row
 * without figures, its error naming it, unless `missing_as_zero`; the
 * message then says how many rows. With `missing_as_zero`, "zero_rows",
 * "zero_columns" and the message as quindle_tables gives them. Threads, `stop`,
 * `watch` and texts "failed" as quindle_tables. `uncertainty` adds how sure
 * each triad is, as quindle-tables --actors
 * --uncertainty --bootstrap gives it, the tables numbered from 1 in order.
 *
 * Without `long_form`: the number and whole-number columns of
 * quindle_actor_columns go to `figures`, one after another, `rows` values
 * each (NaN where absent); texts "rankings" are each row's ranking of the
 * triads (empty where there is none), and the notes are the rows' errors.
 *
 * With `long_form`, one row a table and measure, as quindle-tables --long
 * writes them (`figures` is not used): numbers "tables" the table of each
 * (from 0), reals "values" its value (NaN for an error), texts "measures"
 * and "subsets" its measure and subset, and the notes the errors (row n
 * being the long row). */
QUINDLE_API quindle_answer* quindle_actor_tables(
    const quindle_column* counts, const char* const* names, int64_t rows,
    const char* actors, int32_t threads, int32_t missing_as_zero,
    int32_t long_form, const quindle_words* words,
    const quindle_uncertainty* uncertainty, const volatile int32_t* stop,
    quindle_rows_watch watch, void* watch_data, double* figures);

/* Which columns among `header` papers are counted from, with the group
 * columns `by` and, if not NULL, the column of institution `types`, as
 * positions: numbers "groups" the group columns in the order of `by`,
 * "flags" the flag columns U, I, G (empty with `types`), "types" the column
 * of types (empty without). Every other column is left unread. Refused for a
 * call that cannot be understood, in `words`. */
QUINDLE_API quindle_answer* quindle_paper_columns(
    const char* const* header, int64_t columns, const char* types,
    const char* const* by, int64_t groups, const quindle_words* words);

/* Counts `rows` papers into one table a group. `values` has one column for
 * each of `header`'s (QUINDLE_UNREAD for those quindle_paper_columns did
 * not list); `mappings` are "TYPE=ACTOR" entries over OpenAlex's types. A
 * paper with a missing flag is unplaced unless `missing_flag_no`, which
 * reads it as no; the message then says how many. Numbers: "groups" the
 * group columns, "first" each group's first paper, "counts" one row of nine
 * (UI, UG, IG, UIG, U, I, G, other, unplaced) a group, groups in order;
 * texts "count_names" the nine names. The notes are the papers that could
 * not be read. */
QUINDLE_API quindle_answer* quindle_count_papers(
    const char* const* header, const quindle_column* values, int64_t columns,
    int64_t rows, const char* types, const char* const* by, int64_t groups,
    const char* const* mappings, int64_t mapped, int32_t missing_flag_no,
    const quindle_words* words);

/* quindle_paper_columns for the actors named by `actors` (as
 * quindle_actor_columns takes them): "flags" holds a flag column for each. */
QUINDLE_API quindle_answer* quindle_actor_paper_columns(
    const char* const* header, int64_t columns, const char* types,
    const char* const* by, int64_t groups, const char* actors,
    const quindle_words* words);

/* quindle_count_papers for the actors named by `actors`: a mapping names one
 * of their letters, and "counts" holds one row of 2^N + 1 counts a group,
 * the counts and unplaced, named by "count_names" in quindle-tables' order. */
QUINDLE_API quindle_answer* quindle_count_actor_papers(
    const char* const* header, const quindle_column* values, int64_t columns,
    int64_t rows, const char* types, const char* const* by, int64_t groups,
    const char* const* mappings, int64_t mapped, int32_t missing_flag_no,
    const char* actors, const quindle_words* words);

/* Asked by quindle_openalex on the calling thread about ten times a second
 * while the files are read, with `data` and the text to write to standard
 * error to redraw the line of progress ("" when there is nothing to
 * redraw); answers nonzero to go on, 0 to stop. Once the reading has ended
 * it is given the text that takes the line away, if it was drawn, and its
 * answer is not heeded. */
typedef int32_t (*quindle_works_watch)(const char* text, void* data);

/* What quindle_openalex counts, and how. */
typedef struct quindle_works_request {
  const char* const* files; /* files of works, plain or gzip */
  int64_t file_count;
  const char* const* by;       /* dotted paths to fields of a work */
  int64_t by_count;            /* 0: publication_year */
  const char* const* mappings; /* "TYPE=ACTOR" over OpenAlex's types */
  int64_t mapped;
  const char* const* institutions; /* files of institution records */
  int64_t institution_count;
  int32_t keep_duplicates;   /* nonzero: count a work as often as it appears */
  int32_t leave_out_xpac;    /* nonzero: leave out works marked is_xpac */
  int32_t jobs;              /* files read at once; 0: one a core */
  int32_t progress;          /* nonzero: draw the line of progress, by watch */
  quindle_works_watch watch; /* NULL: the count cannot be stopped */
  void* watch_data;
  const char* actors; /* NULL: U, I and G; or three to six letters */
  /* NULL, or a country's two-letter code: the actor F (added to the actors
   * if they lack it) is present on a work with an institution outside it */
  const char* foreign;
} quindle_works_request;

/* How the caller writes the arguments of quindle_openalex, for the
 * sentences that name them; each NULL for the tool's words. {path} stands
 * for a path given to group by. */
typedef struct quindle_work_words {
  const char* caller;            /* begins each line of the summary */
  const char* by_path;           /* a path named, e.g. by="{path}" */
  const char* by;                /* the argument of the paths */
  const char* no_xpac;           /* the argument leaving out XPAC works */
  const char* institutions;      /* the argument of institution files */
  const char* institutions_file; /* the same with a file given */
  const char* map_funder;        /* funder mapped to an actor */
  const char* foreign;           /* the home country given, {code} */
} quindle_work_words;

/* Counts the OpenAlex works of `request`'s files into one table a group,
 * by the rules of quindle-tables --openalex; stopped when `watch` answers
 * 0, once every thread has stopped, with nothing counted. Refused, in
 * `words` and `work_words`, for a file that cannot be read or a call that
 * cannot be understood, or when no work read has a value at the paths of
 * `by` (every work would be unplaced). The message is the summary, as the
 * tool writes it at the end. Numbers: "counts" one row of nine (UI, UG, IG,
 * UIG, U, I, G, other, unplaced) a group, groups in order, or of 2^N + 1
 * for other actors; "summary" the summary's figures, named by texts
 * "summary_names"; "number_columns" the group columns that hold only
 * numbers (a year), from 0; "unresolved_works" the works of each of the
 * unresolved institutions on most works. Texts: "count_names" the names of
 * a row of counts, as quindle-tables names them; "letters" one text, the
 * actors as checked; "group_names" the group columns' names;
 * "group_values" the groups' values, group after group; "problems" each
 * text that could not be counted, as "FILE:LINE: why" (the first thousand:
 * the figure problems says how many); "problems_warning" one text, the
 * warning saying how many and naming the first, or empty;
 * "cut_short_files" each file cut short, "FILE: why"; "unresolved_ids",
 * "unresolved_names" and "unresolved_types" the unresolved institutions (a
 * type empty for none). */
QUINDLE_API quindle_answer* quindle_openalex(
    const quindle_works_request* request, const quindle_words* words,
    const quindle_work_words* work_words);

/* How the caller names the two sides of quindle_compare and its
 * arguments, for the sentences; each NULL for the tool's words. */
typedef struct quindle_compare_words {
  const char* x;           /* the first side, e.g. x */
  const char* y;           /* the second side */
  const char* uncertainty; /* the argument that adds T_se */
  const char* level;       /* the argument giving the interval's level */
} quindle_compare_words;

/* T of the tables of x against those of y: each side's T and T_se (the
 * delta method's standard error), `rows_x` and `rows_y` values, NULL for a
 * column the side does not have. Row r of x goes with row r of y; a side
 * of one row goes with every row of the other. The two samples are read as
 * independent: reals "difference" (T of x minus T of y), "se"
 * (sqrt(se_x^2 + se_y^2)), "low" and "high" (the normal interval at
 * `level`), all millibits to two decimals, "z" (the difference over the
 * unrounded se) and "p" (its two-sided p), NaN where absent; the notes say
 * why, a row each. Refused, in `words`, for a column missing, numbers of
 * rows that do not pair, or a level not between 0 and 1. */
QUINDLE_API quindle_answer* quindle_compare(const double* T_x,
                                            const double* se_x, int64_t rows_x,
                                            const double* T_y,
                                            const double* se_y, int64_t rows_y,
                                            double level,
                                            const quindle_compare_words* words);

/* Runs quindle-tables with the arguments `argv` (argv[0] the program's
 * name), writing where the tool writes; returns its exit status, and the
 * caller's process goes on: 2, with the tool's sentence on standard error,
 * for a call that cannot be carried out; 141, quietly, when the reader of
 * its output went away (with SIGPIPE ignored, as Python ignores it). It can
 * be called again, one call at a time. Where the library was built without
 * the tool (it needs CLI11, simdjson and zlib), says so on standard error
 * and returns 2. */
QUINDLE_API int32_t quindle_tables_tool(int32_t argc, char** argv);

#ifdef __cplusplus
}
#endif

#endif
