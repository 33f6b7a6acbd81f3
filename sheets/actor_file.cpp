// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "sheets/actor_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "calc/number_text.h"
#include "calc/read_count.h"
#include "calc/text.h"

namespace quindle::tables {
namespace {

// A log-linear model by its margins, "UI:UG:IG".
std::string ModelName(std::string_view letters, int size) {
  std::string name;
  for (const unsigned s :
       SubsetsOfSize(static_cast<int>(letters.size()), size)) {
    if (!name.empty()) name += ':';
    name += SubsetName(letters, s);
  }
  return name;
}

// Lists the figure columns in the order ActorCells fills its cells, and AppendActorRow and
// ActorMeasures pair cells with columns by position, so a column added here needs its cell added
// there at the same place. The `sure` columns are split: perTriad of them follow each triad's own
// five, and whatever is left comes just before the error column.
std::vector<ActorColumn> Columns(std::string_view letters,
                                 const UncertaintyRequest& uncertainty) {
  const std::vector<ActorUncertaintyColumn> sure =
      ActorUncertaintyColumns(letters, uncertainty);
  const std::size_t perTriad = TriadUncertaintyColumnCount(uncertainty);
  // `next` walks `sure` across the whole triad loop, so it points at the first column after the
  // triads' share once that loop ends.
  auto next = sure.begin();
  const int n = static_cast<int>(letters.size());
  const std::string all(letters);
  std::vector<ActorColumn> c;
  // For three actors the N-way co-information is the triad's T.
  if (n > 3) c.push_back({"T_" + all + "_mbit", "T_mbit", all});
  c.push_back({"MR_mbit", "MR_mbit", all});
  for (const unsigned s : SubsetsOfSize(n, 3)) {
    const std::string t = SubsetName(letters, s);
    c.push_back({"T_" + t + "_mbit", "T_mbit", t});
    c.push_back({"I_" + t + "_mbit", "I_mbit", t});
    c.push_back({"R_" + t + "_mbit", "R_mbit", t});
    c.push_back({"convergence_" + t, "convergence", t});
    // The triad's iteration count is a whole number and is kept in the long form.
    c.push_back({"iterations_" + t, "iterations", t, true, true, true});
    // Takes exactly perTriad columns from `sure` for each triad, in the order
    // ActorUncertaintyColumns gave them.
    for (std::size_t k = 0; k < perTriad; ++k, ++next) {
      c.push_back({next->name, next->measure, next->subset});
    }
  }
  for (const unsigned s : SubsetsOfSize(n, 2)) {
    const std::string pair = SubsetName(letters, s);
    c.push_back({"MI_" + pair + "_mbit", "MI_mbit", pair});
  }
  // The fit to every margin of N-1 actors, and the fit to the two-way margins; for three actors
  // both names are the same model, e.g. UI:UG:IG.
  const std::string highest = ModelName(letters, n - 1);
  const std::string twoWay = ModelName(letters, 2);
  for (const auto& [suffix, model] :
       {std::pair{"", highest}, std::pair{"_2", twoWay}}) {
    // suffix[0] == 0 holds only for the empty suffix, the highest model. The "_2" set is left out
    // of the long form when N = 3 because it would repeat that model's rows.
    const bool inLong = suffix[0] == 0 || n > 3;  // one model for N = 3
    const std::string s = suffix;
    c.push_back(
        {(s.empty() ? "I_mbit" : "I2_mbit"), "I_mbit", model, true, inLong});
    c.push_back({"G2" + s, "G2", model, true, inLong});
    // Degrees of freedom are whole, like the iterations below.
    c.push_back({"df" + s, "df", model, true, inLong, true});
    c.push_back({"p" + s, "p", model, true, inLong});
    c.push_back({"iterations" + s, "iterations", model, true, inLong, true});
  }
  c.push_back({"TC_mbit", "TC_mbit", all});
  c.push_back({"DTC_mbit", "DTC_mbit", all});
  c.push_back({"O_mbit", "O_mbit", all});
  // A text column: ActorMeasures splits its triad names into one ranked row each.
  c.push_back({"triads_by_T", "rank_by_T", "", false});
  for (; next != sure.end(); ++next) {
    // A seed is written as a whole number; the other leftover uncertainty columns are decimals.
    const bool whole = next->measure == "seed";
    c.push_back({next->name, next->measure, next->subset, true, true, whole});
  }
  // The error must stay the last column: ActorCells fills every column but the last with empty
  // cells for a failed row, then appends the sentence.
  c.push_back({"error", "error", "", false});
  return c;
}

// A decimal figure, its text written by ResultText.
ActorCell Number(double value) { return {ResultText(value), value}; }
// A whole count: its text is the plain integer and its value the same number as a double.
ActorCell Whole(std::int64_t value) {
  return {std::to_string(value), static_cast<double>(value), true};
}

}  // namespace

// A row that failed as a whole keeps its one sentence. Otherwise the sentences of the triads and
// the fits are joined with spaces, each after what it is about, and empty ones are skipped.
std::string ActorSentence(const ActorFigures& f) {
  if (!f.sentence.empty()) return f.sentence;
  std::string sentence;
  const auto add = [&](const std::string& about, const std::string& why) {
    if (why.empty()) return;
    if (!sentence.empty()) sentence += ' ';
    sentence += about + ": " + why;
  };
  for (const Triad& triad : f.triads) add(triad.name, triad.run.sentence);
  // For N actors the first fit uses the (N-1)-way margins, e.g. "the fit to the 3-way margins" for
  // four actors.
  add("the fit to the " + std::to_string(f.actors() - 1) + "-way margins",
      f.fit.sentence);
  // The two-way fit is named only for more than three actors, when it differs from the first fit.
  if (f.actors() > 3) add("the fit to the two-way margins", f.fit2.sentence);
  return sentence;
}

namespace {

// Text columns give their text. Whole counts are cast to an integer, so JSON writes 12 rather than
// 12.0.
nlohmann::ordered_json Json(const ActorColumn& column, const ActorCell& cell) {
  if (!column.number) return cell.text;
  if (cell.whole) return static_cast<std::int64_t>(cell.value);
  return cell.value;
}

// A count in JSON: a number (a whole one as such) when it reads as one.
nlohmann::ordered_json CountJson(const std::string& text, char decimalPoint) {
  // Text that does not read as a number becomes null when blank and stays a string otherwise.
  const std::optional<double> value = NumberOf(text, decimalPoint);
  if (!value) {
    return text.empty() ? nlohmann::ordered_json(nullptr)
                        : nlohmann::ordered_json(text);
  }
  // Text with no decimal point and no exponent is written as an integer: "12" gives 12, while
  // "1.5" with '.' gives 1.5 and "1e3" gives 1000.0.
  if (text.find_first_of(std::string{decimalPoint, 'e', 'E'}) ==
      std::string::npos) {
    return static_cast<std::int64_t>(*value);
  }
  return *value;
}

}  // namespace

// Sorts every header column into a count, by the subset its name spells, or a label. The whole
// order is checked before any error is thrown, so one message lists every missing or repeated
// count.
ActorLayout FindActorColumns(const std::vector<std::string>& header,
                             std::string_view letters,
                             const UncertaintyRequest& uncertainty) {
  ActorLayout layout;
  layout.uncertainty = uncertainty;
  layout.letters = ActorLetters(letters);
  layout.header = header;
  const int n = static_cast<int>(layout.letters.size());
  // One count per subset of the N actors, the empty subset 0 included: 8 for three actors, 64 for
  // six.
  const unsigned cells = 1u << n;
  std::vector<std::vector<std::size_t>> found(cells);
  for (std::size_t column = 0; column < header.size(); ++column) {
    // SubsetNamed matches a name in any letter order and case. A name matching no subset makes its
    // column a label, so label columns keep their header order.
    const auto subset = SubsetNamed(layout.letters, NameKey(header[column]));
    if (subset) {
      found[*subset].push_back(column);
    } else {
      layout.labelColumns.push_back(column);
    }
  }
  // The counts in the order researchers list them: by the number of actors,
  // and other last.
  std::vector<unsigned> order;
  for (int size = 1; size <= n; ++size) {
    for (const unsigned s : SubsetsOfSize(n, size)) order.push_back(s);
  }
  // Subset 0, the count of other, goes last.
  order.push_back(0);
  std::string all, missing, doubled;
  std::size_t missingCount = 0;
  // An entry is set only where exactly one column names the subset; any gap throws below, so every
  // entry is set when the layout is returned.
  layout.countColumn.resize(cells);
  for (const unsigned s : order) {
    const std::string name = SubsetName(layout.letters, s);
    if (!all.empty()) all += ' ';
    all += name;
    if (found[s].empty()) {
      if (!missing.empty()) missing += ", ";
      missing += name;
      ++missingCount;
    } else if (found[s].size() > 1) {
      std::string columns;
      for (const std::size_t c : found[s]) {
        if (!columns.empty()) columns += " and ";
        // Columns are numbered from 1 in the message, e.g. "UI (columns 2 and 5)".
        columns += std::to_string(c + 1);
      }
      if (!doubled.empty()) doubled += ", ";
      doubled += name + " (columns " + columns + ")";
    } else {
      layout.countColumn[s] = found[s][0];
    }
  }
  const std::string rule = "the " + std::to_string(cells) + " counts of " +
                           layout.letters + " need a column each, named " +
                           all +
                           " (the letters in any order, any letter case).";
  // Missing counts are reported before doubled ones, so a header with both problems names only the
  // missing ones.
  if (!missing.empty()) {
    throw FileError(std::string(missingCount == 1 ? "no column is named "
                                                  : "no columns are named ") +
                    missing + ": " + rule);
  }
  if (!doubled.empty()) {
    throw FileError("more than one column is named " + doubled +
                    ": each count needs exactly one column.");
  }
  layout.columns = Columns(layout.letters, uncertainty);
  return layout;
}

// Turns the invalid_argument thrown by ActorLetters into a FileError that starts with the caller's
// name for the argument.
std::string ActorLettersOf(std::string_view letters,
                           std::string_view argument) {
  try {
    return ActorLetters(letters);
  } catch (const std::invalid_argument& error) {
    throw FileError(std::string(argument) + ": " + error.what());
  }
}

ActorLayout FindFrameActorColumns(const std::vector<std::string>& header,
                                  std::string_view letters,
                                  const UncertaintyRequest& uncertainty) {
  const std::string checked = ActorLetters(letters);
  const int n = static_cast<int>(checked.size());
  // How many header columns name each subset; only subsets named more than once need sorting out.
  std::vector<std::size_t> named(std::size_t{1} << n);
  for (const std::string& name : header) {
    if (const auto subset = SubsetNamed(checked, NameKey(name))) {
      ++named[*subset];
    }
  }
  const std::vector<ActorColumn> figures = Columns(checked, uncertainty);
  std::vector<std::string> read = header;
  for (std::string& name : read) {
    const auto subset = SubsetNamed(checked, NameKey(name));
    const bool figure =
        std::any_of(figures.begin(), figures.end(),
                    [&](const ActorColumn& c) { return c.name == name; });
    // A column whose name is exactly a figure column's name is renamed only while its subset still
    // has another column. The count drops each time, so the last column naming the subset stays a
    // count. With letters UIGP and columns P and p, "p" matches the figure column p and becomes a
    // label, and P stays the count.
    if (subset && figure && named[*subset] > 1) {
      --named[*subset];
      name += " (a figure)";  // no count's name
    }
  }
  // Classifies the renamed copy, then restores the header as written. Column positions are
  // unchanged, so labelColumns and countColumn still index the real header.
  ActorLayout layout = FindActorColumns(read, checked, uncertainty);
  layout.header = header;
  return layout;
}

std::vector<std::string> CountLikeLabels(const ActorLayout& layout) {
  std::vector<std::string> names;
  for (const std::size_t c : layout.labelColumns) {
    const std::string& name = layout.header[c];
    // A candidate has one to kMaxActors capitals A-Z only and shares at least one letter with the
    // actors, e.g. "UQ" with UIGP.
    const bool capitals = !name.empty() && name.size() <= kMaxActors &&
                          std::all_of(name.begin(), name.end(), [](char x) {
                            return x >= 'A' && x <= 'Z';
                          });
    const bool actor = name.find_first_of(layout.letters) != std::string::npos;
    if (capitals && actor) names.push_back(name);
  }
  return names;
}

std::string CountLikeLabelsNote(const ActorLayout& layout,
                                std::string_view remedy) {
  const std::vector<std::string> labels = CountLikeLabels(layout);
  if (labels.empty()) return {};
  std::string list;
  for (const std::string& name : labels) list += " " + name;
  // Each name carries a leading space, so the list reads "the columns UQ IP are read as labels…".
  return "the columns" + list + " are read as labels: they are not counts " +
         "of " + layout.letters + ". Name every actor " + std::string(remedy) +
         " to count them.";
}

std::string ActorsOfHeader(const std::vector<std::string>& header) {
  std::string single;
  for (const std::string& name : header) {
    const std::string key = NameKey(name);
    // Only single-letter names count as actors; their letter is upper-cased, and a repeat is kept
    // once.
    if (key.size() == 1 && key[0] >= 'a' && key[0] <= 'z') {
      const char letter = UpperLetter(key[0]);
      if (single.find(letter) == std::string::npos) single += letter;
    }
  }
  std::string letters;
  for (const char c : std::string_view("UIG")) {
    if (single.find(c) != std::string::npos) letters += c;
  }
  for (const char c : single) {
    if (letters.find(c) == std::string::npos) letters += c;
  }
  const auto size = static_cast<int>(letters.size());
  // Too few or too many letters, or exactly UIG, fall back to UIG.
  if (size < kMinActors || size > kMaxActors || letters == "UIG") return "UIG";
  // Bit j stands for letters[j], the same numbering used when the header names are matched to
  // subsets below.
  unsigned others = 0;  // the bits of the letters other than U, I and G
  for (int j = 0; j < size; ++j) {
    if (std::string_view("UIG").find(letters[static_cast<std::size_t>(j)]) ==
        std::string_view::npos) {
      others |= 1u << j;
    }
  }
  for (const std::string& name : header) {
    const auto subset = SubsetNamed(letters, NameKey(name));
    if (subset && std::popcount(*subset) >= 2 && (*subset & others) != 0) {
      return letters;
    }
  }
  return "UIG";
}

ActorFigures ComputeActorRow(const Record& row, const ActorLayout& layout,
                             const ReadingRules& rules, std::uint64_t number,
                             BootstrapWorkspace& workspace) {
  // A row that fails RowProblem, given the header's width, carries only its letters and that
  // sentence; ActorCells then leaves every figure empty.
  if (std::string problem = RowProblem(row, layout.header.size());
      !problem.empty()) {
    ActorFigures figures;
    figures.letters = layout.letters;
    figures.sentence = std::move(problem);
    return figures;
  }
  const std::string line = " on line " + std::to_string(row.line);
  std::vector<std::string> counts, names;
  // countColumn is indexed by subset, so counts and names come out in subset order. Each name
  // carries its line for the messages about a count.
  for (const std::size_t column : layout.countColumn) {
    counts.push_back(row.fields[column]);
    names.push_back(layout.header[column] + line);
  }
  const std::string where = "line " + std::to_string(row.line);
  ActorFigures figures = ComputeActorFigures(
      layout.letters, counts, names, rules.decimalPoint, FileWords(where));
  // The row's number and the thread's workspace go to the uncertainty step after the figures are
  // computed.
  AddTriadUncertainty(figures, number, layout.uncertainty, workspace);
  return figures;
}

ActorFigures ComputeActorCounts(const ActorLayout& layout,
                                std::vector<std::string> counts,
                                const std::vector<unsigned char>& missing,
                                bool missingAsZero, const CountWords& words) {
  std::vector<std::string> names;
  // The names follow countColumn, so names[s] is the column of subset s, like counts[s] and
  // missing[s].
  for (const std::size_t column : layout.countColumn) {
    names.push_back(layout.header[column]);
  }
  // The unknown counts named in the order researchers list them, as the
  // message of a missing column names them.
  std::vector<std::string_view> unknown;
  const int n = static_cast<int>(layout.letters.size());
  // The pass with size n + 1 visits only subset 0. That lists the unknown counts by size with
  // other last, as FindActorColumns orders its message.
  for (int size = 1; size <= n + 1; ++size) {
    const std::vector<unsigned> subsets =
        size <= n ? SubsetsOfSize(n, size) : std::vector<unsigned>{0};
    for (const unsigned s : subsets) {
      if (!missing[s]) continue;
      if (missingAsZero) {
        // A cleared count is read as a blank field, that is, as 0.
        counts[s].clear();
      } else {
        unknown.push_back(names[s]);
      }
    }
  }
  if (unknown.empty()) {
    // Frame counts are always read with a decimal point.
    return ComputeActorFigures(layout.letters, counts, names, '.', words);
  }
  ActorFigures figures;
  figures.letters = layout.letters;
  // Joins the names as "UI, UG and IG"; one name takes "is missing.", more take "are missing.".
  for (std::size_t k = 0; k < unknown.size(); ++k) {
    if (k > 0) figures.sentence += k + 1 == unknown.size() ? " and " : ", ";
    figures.sentence += unknown[k];
  }
  figures.sentence += unknown.size() == 1 ? " is missing." : " are missing.";
  return figures;
}

// Pushes one cell per layout column, in the order Columns lists them. A figure that is not shown
// gets an empty cell rather than being skipped, so the positions never shift.
std::vector<ActorCell> ActorCells(const ActorLayout& layout,
                                  const ActorFigures& f) {
  std::vector<ActorCell> cells;
  cells.reserve(layout.columns.size());
  const std::size_t perTriad = TriadUncertaintyColumnCount(layout.uncertainty);
  const bool known = f.sentence.empty();
  if (known) {
    if (f.actors() > 3) cells.push_back(Number(f.T));
    cells.push_back(Number(f.MR));
    for (const Triad& triad : f.triads) {
      for (const Figure figure :
           {Figure::kT, Figure::kI, Figure::kR, Figure::kConvergence}) {
        const FigureText& shown = triad.run[figure];
        cells.push_back(shown.change == FigureText::Change::kShow
                            ? ActorCell{shown.text, shown.value}
                            : ActorCell{});
      }
      // A triad's iterations are shown only when its T is shown.
      cells.push_back(triad.run[Figure::kT].change == FigureText::Change::kShow
                          ? Whole(triad.run.iterations)
                          : ActorCell{});
      // Always exactly perTriad cells, even when the run holds fewer uncertainty figures, so later
      // cells stay under their columns.
      for (std::size_t k = 0; k < perTriad; ++k) {
        const bool shown =
            k < triad.run.more.size() &&
            triad.run.more[k].change == FigureText::Change::kShow;
        cells.push_back(
            shown ? ActorCell{triad.run.more[k].text, triad.run.more[k].value}
                  : ActorCell{});
      }
    }
    for (const double mi : f.MI) cells.push_back(Number(mi));
    // Both fits are always pushed, matching Columns. An unsettled fit leaves I, G2 and p empty but
    // still gives its df and iterations.
    for (const LogLinearFit* fit : {&f.fit, &f.fit2}) {
      cells.push_back(fit->settled ? Number(fit->I) : ActorCell{});
      cells.push_back(fit->settled ? Number(fit->G2) : ActorCell{});
      cells.push_back(Whole(fit->df));
      cells.push_back(fit->settled ? Number(fit->p) : ActorCell{});
      cells.push_back(Whole(fit->iterations));
    }
    cells.push_back(Number(f.TC));
    cells.push_back(Number(f.DTC));
    cells.push_back(Number(f.O));
    std::string ranking;
    // byT gives the ranking order; a triad whose T is hidden is left out of the ranking.
    for (const std::size_t t : f.byT) {
      if (f.triads[t].run[Figure::kT].change != FigureText::Change::kShow)
        continue;
      if (!ranking.empty()) ranking += ' ';
      ranking += f.triads[t].name;
    }
    cells.push_back({ranking});
    // The seed cell, present only when replicates are asked for, fills the seed column that
    // Columns places after the triads' columns.
    if (layout.uncertainty.replicates > 0) {
      cells.push_back(
          Whole(static_cast<std::int64_t>(layout.uncertainty.seed)));
    }
  } else {
    // A failed row: an empty cell for every column but the last. The error cell pushed next then
    // holds the row's sentence.
    cells.resize(layout.columns.size() - 1);
  }
  cells.push_back({ActorSentence(f)});
  return cells;
}

std::string ActorHeaderLine(const ActorLayout& layout, Format format,
                            bool longForm) {
  // JSON Lines objects carry their own keys, so there is no header.
  if (format == Format::kJsonLines) return {};
  const char delimiter = DelimiterOf(format);
  std::vector<std::string_view> names;
  if (longForm) {
    for (const std::size_t c : layout.labelColumns)
      names.push_back(layout.header[c]);
    names.insert(names.end(), {"measure", "subset", "value"});
  } else {
    names.assign(layout.header.begin(), layout.header.end());
    for (const ActorColumn& column : layout.columns)
      names.push_back(column.name);
  }
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += delimiter;
    AppendField(out, names[i], delimiter);
  }
  return out + '\n';
}

void AppendActorRow(std::string& out, const Record& row,
                    const ActorLayout& layout, const ActorFigures& figures,
                    Format format, bool longForm, char decimalPoint) {
  const std::vector<ActorCell> cells = ActorCells(layout, figures);
  const bool json = format == Format::kJsonLines;
  const char delimiter = json ? ',' : DelimiterOf(format);
  // A figure's text in a delimited line.
  const auto text = [&](std::string& line, const ActorColumn& column,
                        const std::string& cell) {
    // Number columns go through AppendFigure, which uses the format and decimal point; text
    // columns are quoted as fields.
    if (column.number) {
      AppendFigure(line, cell, format, decimalPoint);
    } else {
      AppendField(line, cell, delimiter);
    }
  };
  const auto value = [](const ActorColumn& column, const ActorCell& cell) {
    // An empty cell is null in JSON; an empty text in a delimited line is an empty field.
    if (cell.text.empty()) return nlohmann::ordered_json(nullptr);
    return Json(column, cell);
  };
  const auto dump = [&](const nlohmann::ordered_json& object) {
    // Writes the object on one line; invalid UTF-8 in a field is replaced rather than throwing.
    out += object.dump(-1, ' ', false,
                       nlohmann::ordered_json::error_handler_t::replace);
    out += '\n';
  };
  if (!longForm) {
    if (json) {
      nlohmann::ordered_json object;
      // All input fields come first, as text. The count columns are then overwritten as numbers,
      // keeping their place in the object.
      for (std::size_t c = 0; c < layout.header.size(); ++c)
        object[layout.header[c]] = FieldOrEmpty(row, c);
      // A blank count was read as 0, and the figures computed with 0.
      const bool computed = figures.sentence.empty();
      for (const std::size_t c : layout.countColumn)
        object[layout.header[c]] =
            computed && IsBlankCount(FieldOrEmpty(row, c))
                ? nlohmann::ordered_json(0)
                : CountJson(FieldOrEmpty(row, c), decimalPoint);
      for (std::size_t c = 0; c < cells.size(); ++c)
        object[layout.columns[c].name] = value(layout.columns[c], cells[c]);
      dump(object);
      return;
    }
    // In the wide delimited form every input field is followed by a delimiter. The last figure
    // cell ends the line instead.
    for (std::size_t c = 0; c < layout.header.size(); ++c) {
      AppendField(out, FieldOrEmpty(row, c), delimiter);
      out += delimiter;
    }
    for (std::size_t c = 0; c < cells.size(); ++c) {
      text(out, layout.columns[c], cells[c].text);
      out += c + 1 < cells.size() ? delimiter : '\n';
    }
    return;
  }
  // Writes one long-form row: the label fields, then the measure, subset and value, as one JSON
  // object or one delimited line.
  const auto line = [&](const ActorColumn& column, std::string_view subset,
                        const nlohmann::ordered_json& number,
                        const std::string& value) {
    const std::string_view measure = column.measure;
    if (json) {
      nlohmann::ordered_json object;
      for (const std::size_t c : layout.labelColumns)
        object[layout.header[c]] = FieldOrEmpty(row, c);
      object["measure"] = measure;
      object["subset"] = subset;
      object["value"] = number;
      dump(object);
      return;
    }
    for (const std::size_t c : layout.labelColumns) {
      AppendField(out, FieldOrEmpty(row, c), delimiter);
      out += delimiter;
    }
    AppendField(out, measure, delimiter);
    out += delimiter;
    AppendField(out, subset, delimiter);
    out += delimiter;
    text(out, column, value);
    out += '\n';
  };
  for (const ActorMeasure& m : ActorMeasures(layout, cells)) {
    // The error's value is its sentence, a whole count is an integer, and any other figure is a
    // double.
    const nlohmann::ordered_json number =
        !m.number ? nlohmann::ordered_json(m.text)
        : m.whole ? nlohmann::ordered_json(static_cast<std::int64_t>(m.value))
                  : nlohmann::ordered_json(m.value);
    line(*m.column, m.subset, number, m.text);
  }
}

std::vector<ActorMeasure> ActorMeasures(const ActorLayout& layout,
                                        const std::vector<ActorCell>& cells) {
  std::vector<ActorMeasure> out;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const ActorColumn& column = layout.columns[c];
    const ActorCell& cell = cells[c];
    // Columns kept out of the long form and empty cells give no row, so a failed row gives only
    // its error row.
    if (!column.inLong || cell.text.empty()) continue;
    if (column.number) {
      out.push_back({&column, column.measure, column.subset, cell.text,
                     cell.value, cell.whole});
    } else if (column.measure == "error") {
      // The error has a NaN value and is marked as not a number, so its value is written as text.
      out.push_back({&column, column.measure, column.subset, cell.text,
                     std::numeric_limits<double>::quiet_NaN(), false, false});
    } else {
      // The ranking: each triad's place, from 1 for the most negative T.
      int place = 0;
      std::string_view rest = cell.text;
      // Each space-separated triad name becomes a row whose subset is that triad: "UIG UIP" gives
      // UIG place 1 and UIP place 2.
      while (!rest.empty()) {
        const auto space = rest.find(' ');
        ++place;
        out.push_back(
            {&column, column.measure, std::string(rest.substr(0, space)),
             std::to_string(place), static_cast<double>(place), true});
        // After the last name find returns npos, which empties `rest` and ends the loop.
        rest = space == std::string_view::npos ? "" : rest.substr(space + 1);
      }
    }
  }
  return out;
}

}  // namespace quindle::tables
