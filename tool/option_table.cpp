// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/option_table.h"

#include <stdexcept>

#include "tool/output.h"

namespace quindle::tables {
namespace {

// "a, b or c" when `last` is " or ", "a, b, c" when it is ", ".
template <typename Names>
std::string Listed(const Names& names, std::string_view last) {
  // A separator goes before every name except the first: last before the final name, a comma
  // before the others. With the names a, b, c and last " or ", i runs 0, 1, 2 and appends "" + a,
  // ", " + b, " or " + c, giving "a, b or c". Two names give "a or b", one name gives just itself,
  // and none gives an empty string.
  std::string text;
  // std::size needs a container that knows its size, because the separator for the final name is
  // chosen before that name is reached.
  const std::size_t count = std::size(names);
  std::size_t i = 0;
  for (const auto& name : names) {
    // The nested choice reads as i == 0 ? "" : (i + 1 == count ? last : ", "), and each result is
    // appended as a string_view.
    text += i == 0 ? "" : i + 1 == count ? last : ", ";
    text += name;
    // i counts the names seen so far, because a range-for gives no index.
    ++i;
  }
  return text;
}

// Designated initializers must follow OptionRow's declaration order, so a field added to a row
// goes where its member is declared; fields a row leaves out take their defaults. Each row's names
// is an optional short name, a comma and the long name, or a single name such as FILE. longName
// and OptionNamed look rows up by it. Raw strings keep their line breaks, and roff needs them: a
// request such as .I or .BR must stay at the start of a line, so these strings cannot be
// reindented.
std::vector<OptionRow> MakeTable() {
  // The format names are copied once into strings. The one list then serves as --format's choices
  // and, through Listed, in its help, in -o's help and in the manual text, so a name added to
  // kFormatNames reaches all of them.
  const std::vector<std::string> formats(std::begin(kFormatNames),
                                         std::end(kFormatNames));
  using enum ValueKind;
  // The manual page's paragraphs are roff, as in docs/quindle-tables.1.in:
  // \- for a hyphen, a request such as .BR at the start of a line.
  return {
      {
          .names = "FILE",
          .kind = kFile,
          .valueWords = "file",
          .help = "Files of tables (of papers with --records, of works with "
                  "--openalex), read as one; none or -: standard input",
          .repeatable = true,
          .positional = true,
      },
      {
          .names = "-o,--output",
          .value = "OUT",
          .kind = kFile,
          .valueWords = "output",
          .help = "Write to OUT: a file is replaced whole once written (a "
                  "link is followed); a device, FIFO or socket is written "
                  "to; -: standard output. The format is OUT's extension: " +
                  Listed(formats, ", "),
          .brief = "Write to this file, device or FIFO (- standard output)",
          .man = R"(Write to
.I OUT
instead of standard output, in the format its name gives (see
.B FORMATS
and
.BR "WHERE \-o WRITES" ).)",
      },
      {
          .names = "-f,--force",
          .help = "Replace OUT even when it is write-protected",
          .brief = "Replace a write-protected output file",
          .man = R"(Replace the file named by
.B \-o
even when its permissions do not let the user write it (see
.BR "WHERE \-o WRITES" );
without it such a file is refused, as the shell refuses it, and left as it
was.
A file replaced keeps its permissions either way.)",
      },
      {
          .names = "--format",
          .value = "FORMAT",
          .kind = kChoice,
          .values = formats,
          .valueWords = "format",
          .help = "Write this format whatever OUT's name: " +
                  Listed(formats, ", ") + " (default: from OUT's name, or csv)",
          .brief = "Write this format whatever the name",
          .man = "Write\n.IR FORMAT :\n" + Listed(formats, " or ") +
                 R"(, whatever the name given
with
.B \-o
(default: from that name, or csv).)",
      },
      {
          .names = "--delimiter",
          .value = "SEP",
          .kind = kText,
          .values = {",", ";", "tab", "|"},
          .valueWords = "separator",
          .help = "Field separator of the files: any one character, tab or "
                  "\\t (default: , ; or tab, found from the header row)",
          .brief = "Field separator of the files",
          .man =
              R"(The separator of the files, instead of the one found from each header row:
any one character (such as
.BR | ),
or
.B tab
or
.BR \et .)",
      },
      {
          .names = "--encoding",
          .value = "NAME",
          .kind = kChoice,
          .values = {"utf-8", "windows-1252", "latin-1"},
          .valueWords = "encoding",
          .help = "Encoding of the files: utf-8, windows-1252 or latin-1 "
                  "(default: UTF-8, or Windows-1252 for a file that is not)",
          .brief = "Encoding of the files",
          .manValue = "utf-8|windows-1252|latin-1",
          .man = R"(The encoding of
.IR FILE ,
instead of the one found from its text (see
.BR ENCODINGS ).)",
      },
      {
          .names = "--decimal-comma",
          .help = "Counts are written with a comma as the decimal point",
          .brief = "Counts are written with a decimal comma",
          .man =
              R"(Counts are written with a comma as the decimal point, as spreadsheets in
many European locales save them (usually with semicolons between fields).
A count written with a point is then refused; one such as 1.234, whose
point groups thousands there, with the advice to write it without grouping.
The figures are written with a point, unless
.B \-\-output\-delimiter ;
asks for a comma, or an
.B .xlsx
output holds them as numbers.)",
      },
      {
          .names = "--output-delimiter",
          .value = "SEP",
          .kind = kChoice,
          .values = {",", ";"},
          .valueWords = "separator",
          .help = "Field separator of CSV output: , (default) or ; (then the "
                  "figures have a decimal comma when the counts are read "
                  "with one)",
          .brief = "Field separator of CSV output",
          .man = R"(The separator of CSV output:
.B ,
(the default) or
.BR ; .
With
.BR ; ,
the figures of tables whose counts are read with a decimal comma (given
with
.B \-\-decimal\-comma
or recognised) are written with one too, so that a sheet saved that way
comes back as it was written
.RB ( \-117,59 );
the counts and labels are written as read.
Any output other than CSV is refused with
.BR ; .)",
      },
      {
          .names = "--records",
          .help = "The files hold papers, one a row: count them into tables "
                  "first",
          .brief = "The files hold papers, one a row",
          .man = "The files hold papers, one a row: count them into tables "
                 "first.",
      },
      {
          .names = "--types",
          .value = "COLUMN",
          .kind = kText,
          .valueWords = "column",
          .help = "With --records: the column listing each paper's "
                  "institution types, separated by ; or | (default: flag "
                  "columns U, I and G)",
          .brief = "The column listing each paper's institution types",
          .man = R"(With
.BR \-\-records :
the column that lists each paper's institution types, instead of the flag
columns U, I and G.)",
      },
      {
          .names = "--map",
          .value = "TYPE=ACTOR",
          .kind = kText,
          .values = {"education=U", "company=I", "government=G"},
          .valueWords = "type=actor",
          .help = "An institution type and its actor, TYPE=U|I|G|none, or "
                  "another of --actors' letters (repeatable; default: "
                  "education=U, company=I, government=G, every other type "
                  "none)",
          .brief = "An institution type and its actor",
          .manValue = "TYPE=U|I|G|none",
          .man =
              R"(Map an institution type to an actor, or to none (repeatable); with
.BR \-\-actors ,
to any of its letters.)",
          .repeatable = true,
      },
      {
          .names = "--by",
          .value = "COLUMN[,COLUMN...]",
          .kind = kText,
          .values = {"publication_year", "country", "type"},
          .valueWords = "columns",
          .help = "Group papers into tables by these columns (with "
                  "--openalex: dotted paths to fields of a work, such as "
                  "publication_year, the default, type, country or "
                  "primary_topic.field.display_name)",
          .brief = "Group papers into tables by these columns",
          .man =
              R"(Group the papers into one table for each value of these columns; with
.BR \-\-openalex ,
of these dotted paths to fields of a work (see
.BR "COUNTING PAPERS" ).)",
      },
      {
          .names = "--openalex",
          .help = "The files hold OpenAlex works (JSON Lines, API pages, "
                  "arrays of works, plain or gzip): count them into tables "
                  "first",
          .brief = "The files hold OpenAlex works",
          .man = "The files hold OpenAlex works: count them into tables "
                 "first.",
          .excludes = "--records",
      },
      {
          .names = "--institutions",
          .value = "FILE",
          .kind = kFile,
          .valueWords = "file",
          .help = "With --openalex: a file of OpenAlex institution records "
                  "that types every institution it holds, over the works' "
                  "own types (repeatable)",
          .brief = "OpenAlex institution records that type the works' "
                   "institutions",
          .man = R"(With
.BR \-\-openalex :
a file of OpenAlex institution records (JSON Lines, API pages or arrays,
plain or gzip) whose types type every institution they hold, over the works'
own; give it once for each file.)",
          .repeatable = true,
      },
      {
          .names = "--keep-duplicates",
          .help = "With --openalex: count a work as often as it appears (no "
                  "set of ids in memory)",
          .brief = "Count a work as often as it appears",
          .man = R"(With
.BR \-\-openalex :
count a work as often as it appears, keeping no set of ids.)",
      },
      {
          .names = "--no-xpac",
          .help = "With --openalex: leave out works marked is_xpac",
          .brief = "Leave out works marked is_xpac",
          .man = R"(With
.BR \-\-openalex :
leave out works marked
.BR is_xpac .)",
      },
      {
          .names = "--uncertainty",
          .help = "Add how sure T and I are: T_se and I_se (standard errors), "
                  "G2 and p (the test of I) and T_mm (T corrected for bias); "
                  "with --actors, for each triad",
          .brief = "Add standard errors, the test of I and T corrected for "
                   "bias",
          .man = R"(Add how sure T and I are: T_se, I_se, G2, p and T_mm.
Counts may be fractional; a negative count is refused for these columns.)",
      },
      {
          .names = "--bootstrap",
          .value = "B",
          .kind = kNumber,
          .values = {"2000"},
          .valueWords = "resamples",
          .help = "Add intervals of T, I and R from B resamples of each "
                  "table: BCa (T_lo ... R_hi), percentile (T_pct_lo ... "
                  "R_pct_hi) and the seed",
          .brief = "Add bootstrap intervals from B resamples",
          .man = R"(Add bootstrap intervals of T, I and R from
.I B
resamples of each table (100 to 10,000,000; 2,000 is usual): each resample
draws the table's total number of papers again from its papers, with
replacement.
Counts must be whole numbers.
The intervals are the same for the same seed on every run, with any number
of threads: each table is drawn from a stream of its own, fixed by the seed
and the table's row (the first table is row 1).)",
      },
      {
          .names = "--level",
          .value = "LEVEL",
          .kind = kNumber,
          .values = {"0.95"},
          .valueWords = "level",
          .help = "With --bootstrap: the intervals' level (default: 0.95)",
          .brief = "The bootstrap intervals' level",
          .man = R"(With
.BR \-\-bootstrap :
the intervals' level, between 0 and 1 (default: 0.95).)",
      },
      {
          .names = "--seed",
          .value = "N",
          .kind = kNumber,
          .valueWords = "seed",
          .help = "With --bootstrap: the seed of the resamples, a whole "
                  "number from 0 to 2^53 - 1 (default: 1)",
          .brief = "The seed of the resamples",
          .man = R"(With
.BR \-\-bootstrap :
the seed, a whole number from 0 to 2^53 \- 1 (default: 1).)",
      },
      {
          .names = "-j,--jobs",
          .value = "N",
          .kind = kNumber,
          .valueWords = "threads",
          .help = "Threads that compute, and files of works read at once "
                  "(default: one a core)",
          .brief = "Threads that compute",
          .man = R"(Compute on
.I N
threads, and with
.BR \-\-openalex ,
read
.I N
files at once (default: one for each core).)",
      },
      {
          .names = "--actors",
          .value = "LETTERS",
          .kind = kText,
          .values = {"UIG", "UIGP"},
          .valueWords = "letters",
          .help = "The actors, 3 to 6 letters (default UIG); count columns "
                  "are named by their letters, as UIGP names UI, UP, ..., "
                  "other",
          .brief = "The actors, 3 to 6 letters",
          .man = R"(The actors, 3 to 6 letters (default UIG); see
.BR "FOUR OR MORE ACTORS" .)",
      },
      {
          .names = "--foreign",
          .value = "CC",
          .kind = kText,
          .valueWords = "country code",
          .help = "With --openalex: the actor F is present on a work with an "
                  "institution outside this country (ISO code, as NL)",
          .brief = "The actor F: an institution outside this country",
          .man = R"(With
.BR \-\-openalex :
the actor F stands for an institution outside the country
.IR CC ;
see
.BR "FOUR OR MORE ACTORS" .)",
      },
      {
          .names = "--long",
          .help = "One row a table and figure (labels, measure, subset, "
                  "value)",
          .brief = "One row a table and figure",
          .man = R"(One row a table and figure; see
.BR "FOUR OR MORE ACTORS" .)",
      },
      {
          .names = "-q,--quiet",
          .help = "Show no progress line and no closing summary",
          .brief = "Show no progress line and no closing summary",
          .man =
              R"(No progress line, and none of the notes that only inform: the line that
closes the run, a sheet recognised as using decimal commas, tables too
small to mean much. What may have been misread is still said.
On a terminal, a file that takes more than a second shows one on standard
error: rows done, rows a second and, for a file, the time left; while papers
are counted, the megabytes and works (or records) read and the time left.)",
      },
      {
          .names = "-V,--version",
          .help = "Show the version and end",
          .brief = "Show the version",
          .man = "Show the version and exit.",
          .alone = true,
      },
      {
          .names = "-h,--help",
          .help = "Show this help and end",
          .brief = "Show the help",
          .man = "Show the options and exit.",
          .alone = true,
      },
  };
}

}  // namespace

// Returns the part after the first comma, or all of names when there is none: -o,--output gives
// --output, and --format or FILE give themselves. The view points into the row's names, and rows
// from OptionTable last until the program ends.
std::string_view OptionRow::longName() const {
  const std::string_view all = names;
  const std::size_t comma = all.find(',');
  return comma == std::string_view::npos ? all : all.substr(comma + 1);
}

// Returns the part before the first comma: -j,--jobs gives -j. A name with no comma, such as
// --format or FILE, gives an empty view, not its whole name.
std::string_view OptionRow::shortName() const {
  const std::string_view all = names;
  const std::size_t comma = all.find(',');
  return comma == std::string_view::npos ? std::string_view()
                                         : all.substr(0, comma);
}

// A function-local static is built on the first call only, and C++ runs that first initialization
// once even when several threads call at the same time. Every later call returns the same vector,
// so references and views taken from it stay valid.
const std::vector<OptionRow>& OptionTable() {
  static const std::vector<OptionRow> table = MakeTable();
  return table;
}

// The text is a string literal, so the view it returns stays valid for the whole run.
std::string_view HelpExamples() {
  return "Examples:\n"
         "  quindle-tables years.csv -o figures.xlsx\n"
         "  quindle-tables --records --by year papers.csv\n"
         "  quindle-tables --uncertainty --bootstrap 2000 --seed 2024 "
         "years.csv\n";
}

// A linear search through the table that compares whole long names, dashes included: --output
// finds the -o,--output row, while -o and output do not. The first matching row is returned.
const OptionRow& OptionNamed(std::string_view longName) {
  for (const OptionRow& row : OptionTable()) {
    if (row.longName() == longName) return row;
  }
  // A name not in the table throws std::logic_error, not a Failure, so no exit status from
  // messages.h comes with it.
  throw std::logic_error("no option " + std::string(longName));
}

}  // namespace quindle::tables
