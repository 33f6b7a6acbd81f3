// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "bindings/c/quindle.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "calc/number_text.h"
#include "figures/compare.h"
#include "figures/uncertainty_columns.h"
#include "papers/openalex_table.h"
#include "papers/paper_frame.h"
#include "papers/records.h"
#include "run/rows.h"
#include "run/run.h"
#include "sheets/actor_file.h"
#include "sheets/table_file.h"
#ifdef QUINDLE_TOOL
#include <iostream>

#include "tool/messages.h"
#include "tool/tool.h"
#endif

// The handle every entry point returns and the quindle_answer_* functions read: a status, a
// message, notes tied to rows, and lists of integers, reals and texts kept by name. It lives until
// quindle_free, and every pointer the accessors hand out points into it. Texts are packed as one
// string with cumulative end offsets, so text k runs from ends[k-1] (0 for k = 0) to ends[k]. For
// example, Add("ab") then Add("c") gives text "abc" and ends {2, 3}.
struct quindle_answer {
  // Starts as done. Answer lowers it when the call throws, and the row computations set
  // QUINDLE_STOPPED when they are interrupted.
  int32_t status = QUINDLE_DONE;
  std::string message;
  // Notes are kept in three parallel lists: noteRows[k] is the row (or index) that note k belongs
  // to, and noteEnds[k] is its end in noteText, packed like Texts.
  std::vector<int64_t> noteRows;
  std::vector<int64_t> noteEnds;
  std::string noteText;
  struct Texts {
    std::vector<int64_t> ends;
    std::string text;
    // An empty text still pushes an end equal to the one before it, so an empty entry keeps its
    // place. That is how TellRowProblems gives "failed" exactly one entry even when there is
    // nothing to say.
    void Add(std::string_view more) {
      text += more;
      ends.push_back(static_cast<int64_t>(text.size()));
    }
  };
  // The fields of the answer, each named as quindle.h says.
  std::map<std::string, std::vector<int64_t>, std::less<>> numbers;
  // std::less<> lets Field look a name up by string_view without building a std::string.
  std::map<std::string, std::vector<double>, std::less<>> reals;
  std::map<std::string, Texts, std::less<>> texts;

  // Callers pass the row for wide answers, but the index of the long-form entry in
  // quindle_actor_tables and the comparison index in quindle_compare.
  void Note(int64_t row, std::string_view text) {
    noteRows.push_back(row);
    noteText += text;
    noteEnds.push_back(static_cast<int64_t>(noteText.size()));
  }
};

namespace {

using quindle::Cell;
using quindle::Figure;
using quindle::FigureText;
using quindle::kCellCount;
namespace tables = quindle::tables;

// Takes the caller's word when a words struct is given and the chosen member is non-null, and the
// tool's word otherwise. The pointer to member picks the field, so one function serves every
// argument name.
std::string_view Word(const quindle_words* words,
                      const char* quindle_words::*word, std::string_view tool) {
  return words && words->*word ? std::string_view(words->*word) : tool;
}

// The words of a refusal of a data frame's counts: a blank count is a
// missing one. The sentence sits in its row, and a single run is a frame
// of one row: it names no place, so that a run says what its row says.
constexpr quindle::CountWords kFrameWords = {
    .blank = "missing", .enter = "Write", .type = "Write"};

// The sentences about records in the caller's words.
tables::RecordWords RecordWordsOf(const quindle_words* words,
                                  std::string_view letters) {
  // A null words struct, or any member left null, keeps the default sentence for that part.
  tables::RecordWords out;
  if (!words) return out;
  const auto set = [](std::string& word, const char* given) {
    if (given) word = given;
  };
  set(out.byColumn, words->by_column);
  set(out.typesColumn, words->types_column);
  set(out.typesArgument, words->types);
  set(out.mapEntry, words->map_entry);
  set(out.actors, words->actors);
  // The words name U, I and G; other actors are quoted as the caller does.
  if (words->actors && letters != "UIG") {
    out.actors = tables::QuotedActors(letters);
  }
  return out;
}

// Runs `call` into a new answer; an exception becomes a failed answer, so
// that no exception crosses into C.
template <typename Call>
quindle_answer* Answer(Call call) {
  // An allocation failure gives null rather than throwing. quindle_status reads null as
  // QUINDLE_FAILED and quindle_message reads it as "out of memory", so C always gets an answer to
  // ask about.
  auto* answer = new (std::nothrow) quindle_answer;
  if (!answer) return nullptr;
  // Lists or notes that `call` filled before throwing stay in the answer beside the failed status.
  try {
    call(*answer);
  } catch (const tables::FileError& error) {
    answer->status = QUINDLE_REFUSED;
    answer->message = error.what();
  } catch (const std::exception& error) {
    answer->status = QUINDLE_FAILED;
    answer->message = error.what();
  } catch (...) {
    answer->status = QUINDLE_FAILED;
    answer->message = "an unknown fault";
  }
  return answer;
}

// Copies the first `count` C strings. A count of zero or less gives an empty list. Each of those
// pointers must point at a NUL-terminated text.
std::vector<std::string> Texts(const char* const* texts, int64_t count) {
  std::vector<std::string> out;
  for (int64_t i = 0; i < count; ++i) out.emplace_back(texts[i]);
  return out;
}

// The rules of a count of works, in the caller's words.
std::string LettersOf(const char* actors, const quindle_words* words);

// The actors a count of works is of: `request`'s, with F for a home
// country given.
std::string WorkLettersOf(const quindle_works_request& request,
                          const quindle_words* words) {
  // A null actors string is taken as "UIG". WorkActors is told whether a home country was given,
  // and LettersOf then checks the result under the caller's argument name.
  return LettersOf(tables::WorkActors(request.actors ? request.actors : "UIG",
                                      request.foreign != nullptr)
                       .c_str(),
                   words);
}

tables::WorkRules WorkRulesOf(const quindle_works_request& request,
                              const quindle_words* words,
                              const quindle_work_words* workWords) {
  tables::WorkRules rules;
  // by_count of zero or less leaves rules.by at its default.
  if (request.by_count > 0) rules.by = Texts(request.by, request.by_count);
  const std::string letters = WorkLettersOf(request, words);
  // Mappings are added one by one on top of the default map for the letters, in the order given.
  rules.map = tables::DefaultActorMap(letters);
  const tables::RecordWords recordWords = RecordWordsOf(words, letters);
  for (const std::string& mapping : Texts(request.mappings, request.mapped)) {
    tables::AddMapping(rules.map, mapping, letters, recordWords);
  }
  if (request.foreign) {
    // The argument is named in the caller's words when they are given, and as "--foreign {code}"
    // otherwise.
    rules.home = tables::HomeCountry(
        request.foreign, workWords && workWords->foreign ? workWords->foreign
                                                         : "--foreign {code}");
    // The bit of F in the letters. For letters "UIGF", find gives 3, so the mask is 1u << 3 = 8.
    rules.foreign = 1u << letters.find('F');
  }
  rules.institutions = Texts(request.institutions, request.institution_count);
  rules.keepDuplicates = request.keep_duplicates != 0;
  rules.leaveOutXpac = request.leave_out_xpac != 0;
  // A jobs value of zero or less asks the hardware. std::max keeps the result at least 1, since
  // hardware_concurrency may report 0.
  rules.jobs = request.jobs > 0
                   ? static_cast<unsigned>(request.jobs)
                   : std::max(1u, std::thread::hardware_concurrency());
  if (workWords) {
    const auto set = [](std::string& word, const char* given) {
      if (given) word = given;
    };
    set(rules.words.byPath, workWords->by_path);
    set(rules.words.by, workWords->by);
    set(rules.words.noXpac, workWords->no_xpac);
    set(rules.words.institutions, workWords->institutions);
    set(rules.words.institutionsFile, workWords->institutions_file);
    set(rules.words.mapFunder, workWords->map_funder);
  }
  return rules;
}

#ifdef QUINDLE_OPENALEX
// A count of works and what it read, as the lists of an answer (see
// quindle_openalex).
void TellWorks(quindle_answer& answer, const tables::WorkTable& table,
               const std::string& letters) {
  // The header ends in 2^letters count columns plus one more. For "UIG" that is 8 + 1 = 9, and
  // every column before them is a group column, so `named` counts the group columns.
  const std::size_t width = (std::size_t{1} << letters.size()) + 1;
  const std::size_t named = table.layout.header.size() - width;
  std::vector<int64_t> counts;
  quindle_answer::Texts values;
  for (const tables::Record& group : table.rows) {
    // Group fields go into the packed texts and count fields into `counts`, row by row. A row of
    // table.rows therefore fills `named` texts and `width` counts in turn.
    for (std::size_t k = 0; k < group.fields.size(); ++k) {
      const std::string& text = group.fields[k];
      if (k < named) {
        values.Add(text);
        continue;
      }
      int64_t count = 0;
      // A field from_chars cannot read leaves the count at 0.
      std::from_chars(text.data(), text.data() + text.size(), count);
      counts.push_back(count);
    }
  }
  tables::Layout layout = table.layout;
  // NumberColumns looks at every row before MarkIn records which columns hold numbers. Only group
  // columns are kept, because the counts are numbers anyway.
  tables::NumberColumns numbers(layout);
  for (const tables::Record& row : table.rows) numbers.Add(row);
  numbers.MarkIn(layout);
  std::vector<int64_t> numberColumns;
  for (const std::size_t c : layout.numberColumns) {
    if (c < named) numberColumns.push_back(static_cast<int64_t>(c));
  }

  const tables::WorkSummary& s = table.summary;
  // The names and values are pushed in this order, so summary_names[k] names summary[k].
  // Completeness is given as 1 or 0.
  const std::pair<const char*, int64_t> figures[] = {
      {"files", s.files},
      {"cut_short", static_cast<int64_t>(s.cutShort.size())},
      {"works_read", s.worksRead},
      {"duplicates", s.duplicates},
      {"xpac", s.xpac},
      {"xpac_left_out", s.xpacLeftOut},
      {"counted", s.counted},
      {"unplaced", s.unplaced},
      {"not_works", s.notWorks},
      {"problems", table.problemCount},
      {"institution_records", s.institutionRecords},
      {"retyped_from_works", s.retypedFromWorks},
      {"retyped_from_institutions", s.retypedFromInstitutions},
      {"unresolved", s.unresolved},
      {"complete", table.complete ? 1 : 0}};
  std::vector<int64_t> summary;
  quindle_answer::Texts names;
  for (const auto& [name, value] : figures) {
    names.Add(name);
    summary.push_back(value);
  }
  quindle_answer::Texts columns, problems, cutShort, ids, institutionNames,
      types;
  // Group columns and count columns split at `named`, the same split the loop over the rows used.
  for (std::size_t c = 0; c < named; ++c) columns.Add(layout.header[c]);
  quindle_answer::Texts& countNames = answer.texts["count_names"];
  for (std::size_t c = named; c < layout.header.size(); ++c) {
    countNames.Add(layout.header[c]);
  }
  answer.texts["letters"].Add(letters);
  answer.texts["problems_warning"].Add(table.problemsWarning);
  for (const std::string& problem : table.problems) problems.Add(problem);
  for (const std::string& cut : s.cutShort) cutShort.Add(cut);
  std::vector<int64_t> works;
  // Four parallel lists: entry k of unresolved_ids, unresolved_names, unresolved_types and
  // unresolved_works all describe the same institution.
  for (const auto& institution : s.mostUnresolved) {
    ids.Add(institution.id);
    institutionNames.Add(institution.name);
    types.Add(institution.type);
    works.push_back(institution.works);
  }
  answer.numbers["counts"] = std::move(counts);
  answer.numbers["summary"] = std::move(summary);
  answer.numbers["number_columns"] = std::move(numberColumns);
  answer.numbers["unresolved_works"] = std::move(works);
  answer.texts["group_names"] = std::move(columns);
  answer.texts["group_values"] = std::move(values);
  answer.texts["problems"] = std::move(problems);
  answer.texts["cut_short_files"] = std::move(cutShort);
  answer.texts["summary_names"] = std::move(names);
  answer.texts["unresolved_ids"] = std::move(ids);
  answer.texts["unresolved_names"] = std::move(institutionNames);
  answer.texts["unresolved_types"] = std::move(types);
  // The message carries the table's summary text. No other status or message is set on this path.
  answer.message = table.summaryText;
}
#endif

// A column of texts separated by NUL bytes, as one with their ends.
struct TextsWithEnds {
  // Owns the packed texts that WithEnds points columns at. It must outlive the columns WithEnds
  // returns.
  std::string text;
  std::vector<int64_t> ends;
};

// Copies the column descriptors. Each text column given without ends is repacked from
// NUL-separated texts into text plus ends, so TextAt can read every text column the same way. For
// example, "ab\0\0c\0" over 3 rows becomes "abc" with ends {2, 2, 3}.
std::vector<quindle_column> WithEnds(const quindle_column* columns,
                                     std::size_t count, std::size_t rows,
                                     std::vector<TextsWithEnds>& storage) {
  std::vector<quindle_column> out(columns, columns + count);
  // Sized once before any column is filled, so the strings a column points into are not moved by
  // later growth of `storage`.
  storage.resize(count);
  for (std::size_t c = 0; c < count; ++c) {
    quindle_column& column = out[c];
    // Numeric columns, and text columns that already have ends, are passed through unchanged.
    if (column.kind != QUINDLE_TEXTS || column.ends) continue;
    TextsWithEnds& texts = storage[c];
    const char* at = column.text;
    for (std::size_t row = 0; row < rows; ++row) {
      const std::size_t size = std::strlen(at);
      texts.text.append(at, size);
      texts.ends.push_back(static_cast<int64_t>(texts.text.size()));
      // Steps past the NUL as well. The buffer must therefore hold `rows` terminated texts.
      at += size + 1;
    }
    column.text = texts.text.data();
    column.ends = texts.ends.data();
  }
  return out;
}

// A column with no missing array has no missing rows.
bool Missing(const quindle_column& column, std::size_t row) {
  return column.missing && column.missing[row];
}

// Reads text `row` from packed ends. Row 0 starts at offset 0.
std::string_view TextAt(const quindle_column& column, std::size_t row) {
  const int64_t begin = row == 0 ? 0 : column.ends[row - 1];
  return {column.text + begin,
          static_cast<std::size_t>(column.ends[row] - begin)};
}

// A value as the text a count is read from: a number as the 32-bit float
// nearest to it (a whole number by its digits, which read as that float),
// a text as it stands.
std::string CountText(const quindle_column& column, std::size_t row) {
  // Any kind other than the four below throws invalid_argument, which Answer turns into
  // QUINDLE_FAILED.
  switch (column.kind) {
    case QUINDLE_REALS:
      return quindle::CountTextOf(
          static_cast<const double*>(column.values)[row]);
    case QUINDLE_INTEGERS:
      // Whole numbers are written exactly by their digits.
      return std::to_string(static_cast<const int64_t*>(column.values)[row]);
    case QUINDLE_NATURALS:
      return std::to_string(static_cast<const uint64_t*>(column.values)[row]);
    case QUINDLE_TEXTS:
      // A text column can carry numbers in some rows. Those rows are flagged in `real`, and their
      // values are read from `values`.
      if (column.real && column.real[row]) {
        return quindle::CountTextOf(
            static_cast<const double*>(column.values)[row]);
      }
      return std::string(TextAt(column, row));
    default:
      throw std::invalid_argument("a count column of no kind counts have");
  }
}

// A value as the text of its field in a file of papers (see NumberField and
// FlagField), a text as it stands.
void FieldText(const quindle_column& column, std::size_t row,
               std::string& out) {
  // Cleared first because CountPapersOf reuses the same field string from row to row. A missing
  // value, or a column of any other kind, leaves the field empty.
  out.clear();
  if (Missing(column, row)) return;
  switch (column.kind) {
    case QUINDLE_REALS:
      out = tables::NumberField(static_cast<const double*>(column.values)[row]);
      break;
    case QUINDLE_INTEGERS:
      out = std::to_string(static_cast<const int64_t*>(column.values)[row]);
      break;
    case QUINDLE_NATURALS:
      out = std::to_string(static_cast<const uint64_t*>(column.values)[row]);
      break;
    case QUINDLE_FLAGS:
      out = tables::FlagField(static_cast<const uint8_t*>(column.values)[row]);
      break;
    case QUINDLE_TEXTS:
      if (column.real && column.real[row]) {
        out =
            tables::NumberField(static_cast<const double*>(column.values)[row]);
      } else {
        out = TextAt(column, row);
      }
      break;
    default:
      break;
  }
}

// The request of `given` (none for NULL), its arguments named in `words`.
quindle::UncertaintyRequest RequestOf(const quindle_uncertainty* given,
                                      const quindle_words* words) {
  // With no request given, a default-constructed request is returned and no argument names are
  // needed.
  if (!given) return {};
  quindle::UncertaintyWords names;
  names.bootstrap = Word(words, &quindle_words::bootstrap, names.bootstrap);
  names.level = Word(words, &quindle_words::level, names.level);
  names.seed = Word(words, &quindle_words::seed, names.seed);
  // Argument names come from the caller's words so that a refusal names them as the caller does.
  // The invalid_argument is thrown again as FileError so that it reaches C as QUINDLE_REFUSED.
  try {
    return quindle::CheckedUncertaintyRequest(given->standard_errors != 0,
                                              given->replicates, given->level,
                                              given->seed, names);
  } catch (const std::invalid_argument& error) {
    throw tables::FileError(error.what());
  }
}

// Writes element `row` of each of the caller's arrays, which must hold at least as many rows as
// are computed. A figure that is not shown is stored as NaN.
void Store(const quindle_figures& out, std::size_t row,
           const quindle::RunOutcome& outcome) {
  const auto value = [&](Figure figure) {
    const FigureText& text = outcome[figure];
    return text.change == FigureText::Change::kShow
               ? text.value
               : std::numeric_limits<double>::quiet_NaN();
  };
  out.T[row] = value(Figure::kT);
  out.I[row] = value(Figure::kI);
  out.R[row] = value(Figure::kR);
  out.convergence[row] = value(Figure::kConvergence);
  // The fitting ran, and its iterations are a figure, when T(uig) is shown.
  out.ran[row] = outcome[Figure::kT].change == FigureText::Change::kShow;
  // Rows without a fitting report 0 iterations, so the array has no stale values.
  out.iterations[row] = out.ran[row] ? outcome.iterations : 0;
}

// The actors' letters as checked, or a refusal naming the argument in
// `words`.
std::string LettersOf(const char* actors, const quindle_words* words) {
  // A null actors string is checked as the empty string.
  return tables::ActorLettersOf(
      actors ? actors : "",
      Word(words, &quindle_words::actor_letters, "--actors"));
}

// Whether a computation of rows is to stop: *stop set, or `watch` (asked on
// the calling thread) answering 0.
std::function<bool()> Interrupted(const volatile int32_t* stop,
                                  quindle_rows_watch watch, void* data) {
  // With neither a flag nor a callback, an empty function is returned, and ComputeRows is given
  // nothing to ask.
  if (!stop && !watch) return {};
  return [stop, watch, data] {
    // *stop is read anew on every call, and the callback is consulted only while the flag is
    // clear.
    return (stop && *stop != 0) || (watch && watch(data) == 0);
  };
}

std::string ZeroSentence(std::size_t rows,
                         const std::vector<std::string>& labels,
                         const std::vector<std::string>& columns,
                         const quindle_words* words) {
  // The option is named in the caller's words, or as "missing=na".
  return quindle::ZeroCountsSentence(
      rows, labels, columns,
      Word(words, &quindle_words::missing_na, "missing=na"));
}

// The rows whose missing counts were read as 0, marked in `zeroCells` (bit
// k: the count of names[k]), in numbers "zero_rows" and texts
// "zero_columns", and said in the message.
void TellZeroRows(quindle_answer& answer,
                  const std::vector<std::uint64_t>& zeroCells,
                  const std::vector<std::string_view>& names,
                  const std::vector<std::size_t>& order,
                  const quindle_words* words) {
  // `cells` gathers, by OR, every count read as 0 in any row. zero_rows holds 0-based rows, while
  // the labels are 1-based and capped at kZeroRowsNamed. For example, zeroCells {0, 0b101, 0b010}
  // gives rows {1, 2}, labels {"2", "3"} and cells 0b111.
  std::uint64_t cells = 0;
  std::vector<int64_t>& rows = answer.numbers["zero_rows"];
  std::vector<std::string> labels;
  for (std::size_t row = 0; row < zeroCells.size(); ++row) {
    if (zeroCells[row] == 0) continue;
    cells |= zeroCells[row];
    rows.push_back(static_cast<int64_t>(row));
    if (labels.size() < quindle::kZeroRowsNamed) {
      labels.push_back(std::to_string(row + 1));
    }
  }
  quindle_answer::Texts& columnTexts = answer.texts["zero_columns"];
  std::vector<std::string> columns;
  // Columns are named in the order given, not in bit order. Each is named once, however many rows
  // it appears in.
  for (const std::size_t k : order) {
    if ((cells >> k) & 1u) {
      columns.emplace_back(names[k]);
      columnTexts.Add(names[k]);
    }
  }
  // The message is replaced only when some row was read with zeros. With missing_as_zero no row is
  // a missing row, so TellRowProblems has left no message here to lose.
  if (!rows.empty()) {
    answer.message = ZeroSentence(rows.size(), labels, columns, words);
  }
}

// How many of the rows a missing count left without figures, in the
// message; how many others could not be computed in full, in texts "failed".
void TellRowProblems(quindle_answer& answer,
                     const std::vector<unsigned char>& missingRow,
                     std::size_t failed, const quindle_words* words,
                     std::size_t notResampled = 0) {
  // Counts the rows left without figures because a count was missing.
  const auto without = static_cast<std::size_t>(
      std::count(missingRow.begin(), missingRow.end(), 1));
  if (without > 0) {
    answer.message = quindle::MissingRowsSentence(
        without, Word(words, &quindle_words::missing_zero, "missing=zero"));
  }
  // The sentence is given the total number of rows beside the failures.
  std::string warning = failed == 0 ? std::string()
                                    : quindle::FailedRowsSentence(
                                          failed, missingRow.size(), "error");
  if (notResampled > 0) {
    // Not a failure of those tables, but columns asked for and left empty.
    if (!warning.empty()) warning += ' ';
    warning += quindle::NotResampledSentence(
        notResampled, Word(words, &quindle_words::bootstrap,
                           quindle::UncertaintyWords{}.bootstrap));
  }
  // Always adds exactly one entry, which is empty when there is nothing to warn about.
  answer.texts["failed"].Add(warning);
}

// The field of `fields` named `name`, or null for a name it does not have.
template <typename Fields>
const typename Fields::mapped_type* Field(const quindle_answer* answer,
                                          Fields quindle_answer::*fields,
                                          const char* name) {
  // A null answer, a null name or an unknown name all give null. The accessors turn that into -1.
  if (!answer || !name) return nullptr;
  const auto found = (answer->*fields).find(std::string_view(name));
  return found == (answer->*fields).end() ? nullptr : &found->second;
}

}  // namespace

extern "C" {

int32_t quindle_status(const quindle_answer* answer) {
  // A null answer is one Answer could not allocate, so it reads as failed.
  return answer ? answer->status : QUINDLE_FAILED;
}

// Size is optional. The text stays valid until quindle_free, or for the life of the program for
// the null case.
const char* quindle_message(const quindle_answer* answer, int64_t* size) {
  if (!answer) {
    static const char kNoMemory[] = "out of memory";
    if (size) *size = sizeof kNoMemory - 1;
    return kNoMemory;
  }
  if (size) *size = static_cast<int64_t>(answer->message.size());
  return answer->message.c_str();
}

int64_t quindle_notes(const quindle_answer* answer, const int64_t** rows,
                      const int64_t** ends, const char** text) {
  // For a null answer, 0 is returned and the out-pointers are left untouched. Otherwise all three
  // must be non-null.
  if (!answer) return 0;
  *rows = answer->noteRows.data();
  *ends = answer->noteEnds.data();
  *text = answer->noteText.data();
  return static_cast<int64_t>(answer->noteRows.size());
}

// Returns -1 for a name the answer lacks, leaving *values untouched. Otherwise it returns the
// count, with the data valid until quindle_free.
int64_t quindle_answer_numbers(const quindle_answer* answer, const char* name,
                               const int64_t** values) {
  const std::vector<int64_t>* found =
      Field(answer, &quindle_answer::numbers, name);
  if (!found) return -1;
  *values = found->data();
  return static_cast<int64_t>(found->size());
}

// Returns the number of texts, or -1 for an unknown name. Text k lies between ends[k-1] (or 0) and
// ends[k] in `text`.
int64_t quindle_answer_texts(const quindle_answer* answer, const char* name,
                             const int64_t** ends, const char** text) {
  const quindle_answer::Texts* found =
      Field(answer, &quindle_answer::texts, name);
  if (!found) return -1;
  *ends = found->ends.data();
  *text = found->text.data();
  return static_cast<int64_t>(found->ends.size());
}

int64_t quindle_answer_reals(const quindle_answer* answer, const char* name,
                             const double** values) {
  const std::vector<double>* found =
      Field(answer, &quindle_answer::reals, name);
  if (!found) return -1;
  *values = found->data();
  return static_cast<int64_t>(found->size());
}

// Deleting null does nothing, so the null answer from a failed allocation may be freed as well.
void quindle_free(quindle_answer* answer) { delete answer; }

const char* quindle_cell_names(void) {
  // Built once, with the names joined by single spaces. Being static, the pointer stays valid for
  // the rest of the program.
  static const std::string names = [] {
    std::string joined;
    for (const std::string_view name : quindle::kCellNames) {
      if (!joined.empty()) joined += ' ';
      joined += name;
    }
    return joined;
  }();
  return names.c_str();
}

// Finds the count columns among the header names and answers their indices in "counts".
quindle_answer* quindle_count_columns(const char* const* names, int64_t count) {
  return Answer([&](quindle_answer& answer) {
    const tables::Layout layout = tables::FindCountColumns(Texts(names, count));
    answer.numbers["counts"].assign(layout.countColumn.begin(),
                                    layout.countColumn.end());
  });
}

// The request is checked first, so a bad one is refused before any column is listed.
quindle_answer* quindle_uncertainty_columns(const quindle_uncertainty* request,
                                            const quindle_words* words) {
  return Answer([&](quindle_answer& answer) {
    quindle_answer::Texts& columns = answer.texts["columns"];
    for (const std::string& column :
         quindle::UncertaintyColumns(RequestOf(request, words))) {
      columns.Add(column);
    }
  });
}

quindle_answer* quindle_tables(const quindle_column* given,
                               const char* const* names, int64_t rows,
                               int32_t threads, int32_t missing_as_zero,
                               const quindle_words* words,
                               const quindle_uncertainty* uncertainty,
                               const volatile int32_t* stop,
                               quindle_rows_watch watch, void* watch_data,
                               const quindle_figures* out, double* more) {
  // Computes one table per row from kCellCount count columns. It writes T, I, R, convergence, ran
  // and iterations into `out` and extra figures into `more`, and answers notes, "failed", and, for
  // zeros, "zero_rows" and "zero_columns".
  return Answer([&](quindle_answer& answer) {
    // Checked before any row, so a bad uncertainty request is refused without computing anything.
    const quindle::UncertaintyRequest request = RequestOf(uncertainty, words);
    quindle::BootstrapWorkspaces workspaces;
    quindle::CellNames cellNames;
    // `names` must hold kCellCount names, and `given` kCellCount columns.
    for (int k = 0; k < kCellCount; ++k) cellNames[k] = names[k];
    // A negative row count is taken as 0.
    const auto n = static_cast<std::size_t>(std::max<int64_t>(rows, 0));
    std::vector<TextsWithEnds> storage;
    const std::vector<quindle_column> counts =
        WithEnds(given, kCellCount, n, storage);
    // Each row's call writes only index `row` of these vectors, so rows computed apart from one
    // another do not share an element.
    std::vector<std::string> sentences(n);
    std::vector<unsigned char> missingRow(n), notResampled(n);
    std::vector<std::uint64_t> zeroCells(n);
    // A negative thread count is clamped to 0.
    const quindle::RowsRun run{n, static_cast<unsigned>(std::max(threads, 0)),
                               Interrupted(stop, watch, watch_data)};
    const bool done = quindle::ComputeRows(run, [&](std::size_t row) {
      quindle::MissingCounts missing{};
      bool anyMissing = false;
      quindle::CountTexts texts;
      for (int k = 0; k < kCellCount; ++k) {
        if (Missing(counts[k], row)) {
          // A missing cell is marked. With missing_as_zero it is recorded as bit k of the row's
          // zero cells, and its text is left as default-constructed.
          missing[k] = anyMissing = true;
          if (missing_as_zero) zeroCells[row] |= std::uint64_t{1} << k;
        } else {
          quindle::TextOf(texts, static_cast<Cell>(k)) =
              CountText(counts[k], row);
        }
      }
      // A row with a missing count that is not read as 0 gets the outcome for missing counts
      // instead of a fitting.
      quindle::RunOutcome outcome =
          anyMissing && !missing_as_zero
              ? quindle::MissingCountOutcome(missing, cellNames)
              : quindle::RunTable(texts, cellNames, '.',
                                  quindle::RShown::kTwoDecimals, kFrameWords);
      missingRow[row] = anyMissing && !missing_as_zero;
      if (request.any()) {
        // Workspaces are lent from a pool and numbered from 1 like the tool's tables. They are
        // used only when some uncertainty was asked for.
        auto workspace = workspaces.Lend();
        quindle::AddUncertaintyFigures(outcome, cellNames, row + 1, request,
                                       *workspace);
      }
      for (std::size_t c = 0; c < outcome.more.size(); ++c) {
        const FigureText& figure = outcome.more[c];
        // `more` is column-major: figure c of row r sits at c*n + r. For example, with n = 4, c =
        // 2 and r = 1, the index is 9. The buffer must hold outcome.more.size()*n values.
        more[c * n + row] = figure.change == FigureText::Change::kShow
                                ? figure.value
                                : std::numeric_limits<double>::quiet_NaN();
      }
      Store(*out, row, outcome);
      notResampled[row] = outcome.notResampled;
      sentences[row] = std::move(outcome.sentence);
    });
    // On an interruption the status is QUINDLE_STOPPED with no notes or sentences. Arrays for rows
    // already computed may already be written.
    if (!done) {
      answer.status = QUINDLE_STOPPED;
      return;
    }
    std::size_t failed = 0;
    // Every row with a sentence gets a note. Only rows that were not missing count as failed,
    // since missing rows are told apart in the message.
    for (std::size_t row = 0; row < n; ++row) {
      if (!sentences[row].empty()) {
        answer.Note(static_cast<int64_t>(row), sentences[row]);
        failed += !missingRow[row];
      }
    }
    TellRowProblems(answer, missingRow, failed, words,
                    static_cast<std::size_t>(std::count(
                        notResampled.begin(), notResampled.end(), 1)));
    // Zero columns are named in kWrittenOrder, the order counts are written in, not the order of
    // the cells.
    if (missing_as_zero) {
      const std::vector<std::string_view> written(cellNames.begin(),
                                                  cellNames.end());
      std::vector<std::size_t> order;
      for (const Cell cell : quindle::kWrittenOrder) order.push_back(cell);
      TellZeroRows(answer, zeroCells, written, order, words);
    }
  });
}

quindle_answer* quindle_zero_counts_sentence(int64_t rows,
                                             const char* const* labels,
                                             int64_t named,
                                             const char* const* columns,
                                             int64_t column_count,
                                             const quindle_words* words) {
  // A negative row count is taken as 0. Labels beyond kZeroRowsNamed are not read.
  return Answer([&](quindle_answer& answer) {
    std::vector<std::string> shown =
        Texts(labels, std::min<int64_t>(named, quindle::kZeroRowsNamed));
    answer.message =
        ZeroSentence(static_cast<std::size_t>(std::max<int64_t>(rows, 0)),
                     shown, Texts(columns, column_count), words);
  });
}

quindle_answer* quindle_actor_letters(const char* actors,
                                      const quindle_words* words) {
  // Answers the checked letters, or a refusal naming the argument.
  return Answer([&](quindle_answer& answer) {
    answer.texts["letters"].Add(LettersOf(actors, words));
  });
}

quindle_answer* quindle_actor_columns(const char* const* names, int64_t count,
                                      const char* actors,
                                      const quindle_words* words,
                                      const quindle_uncertainty* uncertainty) {
  // Finds a frame's actor columns for the letters and the uncertainty request, and answers the
  // letters, the count column indices, one kind per column and the column names.
  return Answer([&](quindle_answer& answer) {
    const tables::ActorLayout layout = tables::FindFrameActorColumns(
        Texts(names, count), LettersOf(actors, words),
        RequestOf(uncertainty, words));
    answer.texts["letters"].Add(layout.letters);
    answer.numbers["counts"].assign(layout.countColumn.begin(),
                                    layout.countColumn.end());
    std::vector<int64_t>& kinds = answer.numbers["kinds"];
    quindle_answer::Texts& columnNames = answer.texts["names"];
    for (const tables::ActorColumn& column : layout.columns) {
      // Kind 2 is a text column, 1 a whole-number column and 0 any other number column.
      kinds.push_back(!column.number ? 2 : column.whole ? 1 : 0);
      columnNames.Add(column.name);
    }
    answer.texts["note"].Add(tables::CountLikeLabelsNote(
        layout, "with " + std::string(Word(words, &quindle_words::actor_letters,
                                           "--actors"))));
  });
}

quindle_answer* quindle_actor_tables(
    const quindle_column* given, const char* const* names, int64_t rows,
    const char* actors, int32_t threads, int32_t missing_as_zero,
    int32_t long_form, const quindle_words* words,
    const quindle_uncertainty* uncertainty, const volatile int32_t* stop,
    quindle_rows_watch watch, void* watch_data, double* figures) {
  // Like quindle_tables, but for 2^letters count cells and with either long or wide output.
  return Answer([&](quindle_answer& answer) {
    const std::string letters = LettersOf(actors, words);
    // The number of count cells. For "UIG" it is 1 << 3 = 8, and `names` and `given` must hold
    // that many.
    const std::size_t cells = std::size_t{1} << letters.size();
    const tables::ActorLayout layout =
        tables::FindActorColumns(Texts(names, static_cast<int64_t>(cells)),
                                 letters, RequestOf(uncertainty, words));
    quindle::BootstrapWorkspaces workspaces;
    const auto n = static_cast<std::size_t>(std::max<int64_t>(rows, 0));
    std::vector<TextsWithEnds> storage;
    const std::vector<quindle_column> counts =
        WithEnds(given, cells, n, storage);
    std::vector<std::vector<tables::ActorCell>> computed(n);
    std::vector<unsigned char> missingRow(n);
    std::vector<std::uint64_t> zeroCells(n);
    const quindle::RowsRun run{n, static_cast<unsigned>(std::max(threads, 0)),
                               Interrupted(stop, watch, watch_data)};
    const bool done = quindle::ComputeRows(run, [&](std::size_t row) {
      std::vector<std::string> texts(cells);
      std::vector<unsigned char> missing(cells);
      for (std::size_t s = 0; s < cells; ++s) {
        missing[s] = Missing(counts[s], row);
        if (!missing[s]) {
          texts[s] = CountText(counts[s], row);
        } else if (missing_as_zero) {
          zeroCells[row] |= std::uint64_t{1} << s;
        }
      }
      // A row is a missing row only when some count is missing and missing counts are not read as
      // 0.
      missingRow[row] =
          !missing_as_zero &&
          std::find(missing.begin(), missing.end(), 1) != missing.end();
      quindle::ActorFigures figures = tables::ComputeActorCounts(
          layout, std::move(texts), missing, missing_as_zero != 0, kFrameWords);
      if (layout.uncertainty.any()) {
        // Numbered from 1, as the tool numbers a file's tables.
        auto workspace = workspaces.Lend();
        quindle::AddTriadUncertainty(figures, row + 1, layout.uncertainty,
                                     *workspace);
      }
      computed[row] = tables::ActorCells(layout, figures);
    });
    // On an interruption nothing is answered but the stopped status, and `figures` may be partly
    // written.
    if (!done) {
      answer.status = QUINDLE_STOPPED;
      return;
    }
    const std::size_t columns = layout.columns.size();
    std::size_t failed = 0;
    for (std::size_t row = 0; row < n; ++row) {
      // A row that was not missing counts as failed when its last column's cell holds text.
      failed += !missingRow[row] && !computed[row][columns - 1].text.empty();
    }
    if (long_form) {
      // Long form gives one entry per measure, in four parallel lists. Each note is keyed by its
      // entry's index in these lists, not by the row.
      std::vector<int64_t>& tablesOf = answer.numbers["tables"];
      std::vector<double>& values = answer.reals["values"];
      quindle_answer::Texts& measures = answer.texts["measures"];
      quindle_answer::Texts& subsets = answer.texts["subsets"];
      for (std::size_t row = 0; row < n; ++row) {
        for (const tables::ActorMeasure& m :
             tables::ActorMeasures(layout, computed[row])) {
          if (!m.number) {
            answer.Note(static_cast<int64_t>(tablesOf.size()), m.text);
          }
          tablesOf.push_back(static_cast<int64_t>(row));
          values.push_back(m.value);
          measures.Add(m.measure);
          subsets.Add(m.subset);
        }
      }
    } else {
      // Wide form writes the k-th number column of row r at figures[k*n + r], with NaN where the
      // cell has no text. The error column's text becomes a note for the row, and every other text
      // column is added to "rankings", row by row in layout order.
      quindle_answer::Texts& rankings = answer.texts["rankings"];
      for (std::size_t row = 0; row < n; ++row) {
        std::size_t number = 0;
        for (std::size_t c = 0; c < columns; ++c) {
          const tables::ActorColumn& column = layout.columns[c];
          const tables::ActorCell& cell = computed[row][c];
          if (column.number) {
            figures[number++ * n + row] =
                cell.text.empty() ? std::numeric_limits<double>::quiet_NaN()
                                  : cell.value;
          } else if (column.measure == "error") {
            if (!cell.text.empty()) {
              answer.Note(static_cast<int64_t>(row), cell.text);
            }
          } else {
            rankings.Add(cell.text);
          }
        }
      }
    }
    // Says nothing about resampling, unlike quindle_tables.
    TellRowProblems(answer, missingRow, failed, words);
    if (missing_as_zero) {
      const std::vector<std::string_view> countNames(names, names + cells);
      std::vector<std::size_t> order(cells);
      for (std::size_t s = 0; s < cells; ++s) order[s] = s;
      // The order is the identity, so zero columns are named in cell order using the caller's
      // names.
      TellZeroRows(answer, zeroCells, countNames, order, words);
    }
  });
}

}  // extern "C"

namespace {

quindle_answer* PaperColumnsOf(const char* const* header, int64_t columns,
                               const char* types, const char* const* by,
                               int64_t groups, const char* actors,
                               const quindle_words* words) {
  // Checks a header for paper columns under the actors' letters, and answers the group column
  // indices, the flag column indices and, when there is one, the types column index.
  return Answer([&](quindle_answer& answer) {
    const std::string letters = LettersOf(actors, words);
    std::optional<std::string> typesColumn;
    // A null types argument means no types column is named.
    if (types) typesColumn = types;
    const tables::FramePaperColumns found =
        tables::FramePaperColumnsOf(tables::PaperColumns(
            Texts(header, columns), typesColumn, Texts(by, groups), letters,
            RecordWordsOf(words, letters)));
    answer.numbers["groups"].assign(found.groups.begin(), found.groups.end());
    answer.numbers["flags"].assign(found.flags.begin(), found.flags.end());
    std::vector<int64_t>& typesOf = answer.numbers["types"];
    // "types" holds no entries, or one.
    if (found.types) typesOf.push_back(static_cast<int64_t>(*found.types));
  });
}

quindle_answer* CountPapersOf(const char* const* header,
                              const quindle_column* given, int64_t columns,
                              int64_t rows, const char* types,
                              const char* const* by, int64_t groups,
                              const char* const* mappings, int64_t mapped,
                              int32_t missing_flag_no, const char* actors,
                              const quindle_words* words) {
  // Counts papers row by row into tables grouped by the `by` columns. It answers the first row of
  // each group, the counts row-major with the count names, and notes for papers with problems.
  return Answer([&](quindle_answer& answer) {
    const std::string letters = LettersOf(actors, words);
    std::vector<TextsWithEnds> storage;
    const std::vector<quindle_column> values =
        WithEnds(given, static_cast<std::size_t>(columns),
                 static_cast<std::size_t>(std::max<int64_t>(rows, 0)), storage);
    const std::vector<std::string> names = Texts(header, columns);
    const std::vector<std::string> groupNames = Texts(by, groups);
    std::optional<std::string> typesColumn;
    if (types) typesColumn = types;
    // Checked in the tool's order: the map, the columns, then the columns
    // of the tables (a group column may not take a count's name).
    tables::ActorMap map = tables::DefaultActorMap(letters);
    const tables::RecordWords recordWords = RecordWordsOf(words, letters);
    for (const std::string& mapping : Texts(mappings, mapped)) {
      tables::AddMapping(map, mapping, letters, recordWords);
    }
    const tables::PaperColumns papers(names, typesColumn, groupNames, letters,
                                      recordWords);
    tables::Tally tally(groupNames, letters);
    const tables::FramePaperColumns found = tables::FramePaperColumnsOf(papers);

    // Only columns the caller read are filled. Every other field stays empty in every paper.
    std::vector<std::size_t> read;
    for (std::size_t c = 0; c < names.size(); ++c) {
      if (values[c].kind != QUINDLE_UNREAD) read.push_back(c);
    }
    // Keys each group to the first row it appears in. try_emplace leaves an earlier row in place.
    std::map<std::vector<std::string>, int64_t> firstRow;
    tables::Record paper;
    paper.fields.resize(names.size());
    std::string problem;
    std::size_t missingFlags = 0;
    for (int64_t row = 0; row < rows; ++row) {
      const auto r = static_cast<std::size_t>(row);
      for (const std::size_t c : read) FieldText(values[c], r, paper.fields[c]);
      paper.line = row;
      problem.clear();
      // A problem with a paper becomes a note on its row. The paper is still tallied.
      std::optional<unsigned> actors = papers.Actors(paper, map, problem);
      if (!problem.empty()) answer.Note(row, problem);
      // A paper with a missing flag is unplaced unless it is read as no.
      const bool flagMissing =
          std::any_of(found.flags.begin(), found.flags.end(),
                      [&](std::size_t c) { return Missing(values[c], r); });
      // A missing flag makes the paper unplaced, and counts it for the message, unless
      // missing_flag_no reads it as no.
      if (flagMissing && !missing_flag_no) {
        ++missingFlags;
        actors.reset();
      }
      std::vector<std::string> group = papers.Group(paper);
      tally.Add(group, actors);
      firstRow.try_emplace(std::move(group), row);
    }

    const std::vector<tables::Record> counted = tally.Rows();
    const std::size_t named = groupNames.size();
    std::vector<int64_t>& first = answer.numbers["first"];
    std::vector<int64_t>& counts = answer.numbers["counts"];
    for (const tables::Record& group : counted) {
      // The first `named` fields of a tallied row form its group key, the same key Group gave in
      // the loop above.
      const std::vector<std::string> key(
          group.fields.begin(),
          group.fields.begin() + static_cast<std::ptrdiff_t>(named));
      first.push_back(firstRow.at(key));
      for (std::size_t k = named; k < group.fields.size(); ++k) {
        const std::string& text = group.fields[k];
        int64_t count = 0;
        // Counts go row-major: group g's k-th count sits at g*(number of count names)+k. A field
        // from_chars cannot read becomes 0.
        std::from_chars(text.data(), text.data() + text.size(), count);
        counts.push_back(count);
      }
    }
    answer.numbers["groups"].assign(found.groups.begin(), found.groups.end());
    const std::vector<std::string> written = tally.Header();
    quindle_answer::Texts& countNames = answer.texts["count_names"];
    for (std::size_t k = named; k < written.size(); ++k) {
      countNames.Add(written[k]);
    }
    // The message is set only when some paper's flag was missing.
    if (missingFlags > 0) {
      answer.message = tables::MissingFlagsSentence(
          missingFlags, Word(words, &quindle_words::missing_no, "missing=no"));
    }
  });
}

}  // namespace

extern "C" {

quindle_answer* quindle_paper_columns(const char* const* header,
                                      int64_t columns, const char* types,
                                      const char* const* by, int64_t groups,
                                      const quindle_words* words) {
  return PaperColumnsOf(header, columns, types, by, groups, "UIG", words);
}

quindle_answer* quindle_count_papers(
    const char* const* header, const quindle_column* given, int64_t columns,
    int64_t rows, const char* types, const char* const* by, int64_t groups,
    const char* const* mappings, int64_t mapped, int32_t missing_flag_no,
    const quindle_words* words) {
  return CountPapersOf(header, given, columns, rows, types, by, groups,
                       mappings, mapped, missing_flag_no, "UIG", words);
}

quindle_answer* quindle_actor_paper_columns(const char* const* header,
                                            int64_t columns, const char* types,
                                            const char* const* by,
                                            int64_t groups, const char* actors,
                                            const quindle_words* words) {
  return PaperColumnsOf(header, columns, types, by, groups, actors, words);
}

quindle_answer* quindle_count_actor_papers(
    const char* const* header, const quindle_column* given, int64_t columns,
    int64_t rows, const char* types, const char* const* by, int64_t groups,
    const char* const* mappings, int64_t mapped, int32_t missing_flag_no,
    const char* actors, const quindle_words* words) {
  return CountPapersOf(header, given, columns, rows, types, by, groups,
                       mappings, mapped, missing_flag_no, actors, words);
}

quindle_answer* quindle_openalex(const quindle_works_request* request,
                                 const quindle_words* words,
                                 const quindle_work_words* work_words) {
  // The rules are built, and so checked, before the reader's presence is tested. A bad argument is
  // therefore refused ahead of the missing-reader message.
  return Answer([&](quindle_answer& answer) {
    const tables::WorkRules rules = WorkRulesOf(*request, words, work_words);
#ifdef QUINDLE_OPENALEX
    // The tool is named in the caller's words, or as "quindle-tables".
    const std::string caller = work_words && work_words->caller
                                   ? work_words->caller
                                   : "quindle-tables";
    tables::WorkWatch watch;
    if (request->watch) {
      watch.progress = request->progress != 0;
      // The callback's zero answer becomes false.
      watch.watch = [request](const std::string& text) {
        return request->watch(text.c_str(), request->watch_data) != 0;
      };
    }
    const std::string letters = WorkLettersOf(*request, words);
    try {
      const tables::WorkTable table =
          tables::CountWorkTable(Texts(request->files, request->file_count),
                                 rules, caller, watch, letters);
      TellWorks(answer, table, letters);
    } catch (const tables::WorksStopped& stopped) {
      answer.status = QUINDLE_STOPPED;
      answer.message = stopped.what();
    }
#else
    static_cast<void>(answer);
    static_cast<void>(rules);
    throw tables::FileError(
        tables::NoWorkReader("build and install this package again"));
#endif
  });
}

quindle_answer* quindle_compare(const double* T_x, const double* se_x,
                                int64_t rows_x, const double* T_y,
                                const double* se_y, int64_t rows_y,
                                double level,
                                const quindle_compare_words* words) {
  // Compares two sides row by row from transmission and standard error columns, and answers six
  // real lists and notes keyed by comparison index.
  return Answer([&](quindle_answer& answer) {
    quindle::CompareWords names;
    const auto set = [&](std::string_view& word,
                         const char* quindle_compare_words::*given) {
      // Names the caller left null keep CompareWords' defaults.
      if (words && words->*given) word = words->*given;
    };
    set(names.x, &quindle_compare_words::x);
    set(names.y, &quindle_compare_words::y);
    set(names.uncertainty, &quindle_compare_words::uncertainty);
    set(names.level, &quindle_compare_words::level);
    const auto side = [&](const double* T, const double* se, int64_t rows,
                          std::string_view name) {
      // Null columns are refused only for a side that has rows. A side of 0 rows may pass null.
      if (rows > 0 && !T) {
        throw tables::FileError(std::string(name) +
                                " has no column T_mbit: give the rows of "
                                "tables computed with " +
                                std::string(names.uncertainty));
      }
      if (rows > 0 && !se) {
        throw tables::FileError(std::string(name) +
                                " has no column T_se: compute its tables "
                                "with " +
                                std::string(names.uncertainty));
      }
      std::vector<quindle::TransmissionWithError> out;
      // Pairs T and its standard error row by row. Both arrays must hold `rows` values.
      for (int64_t r = 0; r < rows; ++r) out.push_back({T[r], se[r]});
      return out;
    };
    std::vector<quindle::Comparison> compared;
    // An invalid_argument from the comparison is thrown again as FileError, so that it reaches C
    // as a refusal.
    try {
      compared =
          quindle::CompareAll(side(T_x, se_x, rows_x, names.x),
                              side(T_y, se_y, rows_y, names.y), level, names);
    } catch (const std::invalid_argument& error) {
      throw tables::FileError(error.what());
    }
    // One list per field, each with one value per comparison and in the same order, so index r of
    // every list describes comparison r.
    const std::pair<const char*, double quindle::Comparison::*> fields[] = {
        {"difference", &quindle::Comparison::difference},
        {"se", &quindle::Comparison::se},
        {"z", &quindle::Comparison::z},
        {"p", &quindle::Comparison::p},
        {"low", &quindle::Comparison::low},
        {"high", &quindle::Comparison::high}};
    for (const auto& [name, field] : fields) {
      std::vector<double>& values = answer.reals[name];
      for (const quindle::Comparison& c : compared) values.push_back(c.*field);
    }
    for (std::size_t r = 0; r < compared.size(); ++r) {
      if (!compared[r].note.empty()) {
        answer.Note(static_cast<int64_t>(r), compared[r].note);
      }
    }
  });
}

// Runs the command-line tool in the calling process and returns its exit status.
int32_t quindle_tables_tool(int32_t argc, char** argv) {
#ifdef QUINDLE_TOOL
  int status = 0;
  try {
    // An exception the tool lets through is said as a message and ends with kCannotCarryOut.
    status = quindle::tables::RunTool(argc, argv);
  } catch (const std::exception& error) {
    quindle::tables::Say(error.what());
    status = quindle::tables::kCannotCarryOut;
  }
  // The caller goes on after the call, so nothing may wait in a buffer.
  std::cout.flush();
  // fflush(nullptr) flushes every C output stream, after std::cout has been flushed.
  std::fflush(nullptr);
  return status;
#elif defined(QUINDLE_NO_STDERR)
  // A package whose compiled code may not write to standard error (R's)
  // offers no tool, and never calls this.
  static_cast<void>(argc);
  static_cast<void>(argv);
  // Returns 2 without writing anything.
  return 2;
#else
  static_cast<void>(argc);
  static_cast<void>(argv);
  // Written to standard error, and 2 returned as the exit status.
  std::fputs(
      "quindle-tables: this build of the package has no quindle-tables: it "
      "was made without CLI11, simdjson or zlib. Install them (Debian: "
      "apt-get install libcli11-dev libsimdjson-dev zlib1g-dev), then build "
      "and install the package again.\n",
      stderr);
  return 2;
#endif
}

}  // extern "C"
