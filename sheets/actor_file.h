// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A file of tables of three to six actors, one a row: the 2^N count columns
// found by name among the label columns, every row's figures (figures/
// actors.h) written beside its fields, one column a figure, or in the long
// form, one row a table and figure.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "figures/actor_uncertainty.h"
#include "figures/actors.h"
#include "sheets/table_file.h"

namespace quindle::tables {

// A figure's column: its name in the wide form, and the measure and the
// subset of actors it is about in the long form.
struct ActorColumn {
  std::string name;
  std::string measure;
  std::string subset;
  bool number = true;  // false: a text (the ranking, the error)
  bool inLong = true;  // false: repeats another column in the long form
  bool whole = false;  // a count (iterations, degrees of freedom)
};

struct ActorLayout {
  std::string letters;
  std::vector<std::string> header;        // the input's columns as written
  std::vector<std::size_t> countColumn;   // indexed by subset
  std::vector<std::size_t> labelColumns;  // every other input column
  std::vector<ActorColumn> columns;       // the figures', after the input's
  UncertaintyRequest uncertainty;         // how sure each triad is
};

// The columns of the counts of `letters` (checked by ActorLetters), each
// named by the letters of its actors in any order and letter case, or
// other, and the figures' columns, with those `uncertainty` asks for of each
// triad after its own (figures/actor_uncertainty.h) and their seed before
// the error. Throws FileError naming every count column that is missing, or
// named twice.
ActorLayout FindActorColumns(const std::vector<std::string>& header,
                             std::string_view letters,
                             const UncertaintyRequest& uncertainty = {});

// The actors a header names, for a file whose actors are not given: the
// letters of its one-letter columns (U, I and G first, the others in the
// order of their columns) when they are three to six, other than U, I and
// G alone, and a column of two or more of them names one that is not U, I
// or G ("UP"); otherwise UIG, the window's three.
std::string ActorsOfHeader(const std::vector<std::string>& header);

// The actors' letters as ActorLetters checks them, given with `argument`
// (as the caller writes it: --actors, actors); a FileError naming the
// argument and what is wrong otherwise.
std::string ActorLettersOf(std::string_view letters, std::string_view argument);

// FindActorColumns for a data frame that may hold the figures of an
// earlier call already: a column named exactly as a figure column (p beside
// the count P) is a label where another column names the same count.
ActorLayout FindFrameActorColumns(const std::vector<std::string>& header,
                                  std::string_view letters,
                                  const UncertaintyRequest& uncertainty = {});

// The label columns named like counts of other actors as well as these
// ("UQ" beside UIGP): in capitals, at most six letters, one of them an
// actor's. A file of more actors than named would otherwise be read without
// a word, its other actors' counts taken for labels.
std::vector<std::string> CountLikeLabels(const ActorLayout& layout);

// The sentence that names those columns, empty when there are none:
// `remedy` says how the caller names the actors, in its own words ("with
// --actors").
std::string CountLikeLabelsNote(const ActorLayout& layout,
                                std::string_view remedy);

// A row computed, or why it could not be read at all; how sure each triad
// is as for the table in row `number` of the file (the first is 1), with
// the calling thread's `workspace`.
ActorFigures ComputeActorRow(const Record& row, const ActorLayout& layout,
                             const ReadingRules& rules, std::uint64_t number,
                             BootstrapWorkspace& workspace);

// A table of a data frame: its counts indexed by subset, those marked in
// `missing` unknown. An unknown count leaves the table without figures, its
// sentence naming every such count by its column, unless `missingAsZero`
// reads it as 0, as a blank field. Refusals are in `words`.
ActorFigures ComputeActorCounts(const ActorLayout& layout,
                                std::vector<std::string> counts,
                                const std::vector<unsigned char>& missing,
                                bool missingAsZero,
                                const CountWords& words = kWindowWords);

// Every sentence of the row, each but the first after what it is about:
// why it has no figures, or why a triad or a fit has none. Empty when every
// figure is known.
std::string ActorSentence(const ActorFigures& figures);

// One text a figure column, empty where the figure is not known, and the
// number itself for the number columns.
struct ActorCell {
  std::string text;
  double value = 0;
  bool whole = false;  // a count (iterations, degrees of freedom)
};
std::vector<ActorCell> ActorCells(const ActorLayout& layout,
                                  const ActorFigures& figures);

// The rows of a table in the long form, in order: a measure of a subset
// and its value, a number, a whole number (iterations, degrees of freedom,
// a triad's place in the ranking by T) or, for the error, the sentence.
struct ActorMeasure {
  const ActorColumn* column = nullptr;  // the wide column it comes from
  std::string_view measure;
  std::string subset;
  std::string text;
  double value = 0;  // NaN for the error
  bool whole = false;
  bool number = true;
};
std::vector<ActorMeasure> ActorMeasures(const ActorLayout& layout,
                                        const std::vector<ActorCell>& cells);

// The header line, with its line break (empty for JSON Lines); the wide
// form has the input's columns and then the figures', the long form the
// labels, measure, subset and value.
std::string ActorHeaderLine(const ActorLayout& layout, Format format,
                            bool longForm);

// Appends the row: one line in the wide form, one a known figure in the
// long form (and one for the error, whose value is the sentence). In JSON
// Lines the counts, read with `decimalPoint`, are numbers, as are the
// figures; separated by ';', the figures have a decimal comma when the
// counts were read with one.
void AppendActorRow(std::string& out, const Record& row,
                    const ActorLayout& layout, const ActorFigures& figures,
                    Format format, bool longForm, char decimalPoint = '.');

}  // namespace quindle::tables
