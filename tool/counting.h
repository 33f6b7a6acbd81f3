// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Papers counted into tables, group by group, as sources of rows: from a
// file of papers (--records) or from OpenAlex works (--openalex). Each
// group's table is then computed like a row of a file of tables.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "papers/records.h"
#include "tool/messages.h"
#include "tool/options.h"
#include "tool/source.h"

namespace quindle::tables {

// The tables of papers counted when the source is opened. A new reader of
// papers derives from it and counts them in Count.
class CountedTables : public RowSource {
 public:
  explicit CountedTables(const Options& options);

  void Open(bool prescan, const ReadingProgress& progress) override;
  const std::vector<std::string>& header() const override { return header_; }
  std::string name() const override { return "the tables counted"; }
  Layout FindLayout() const override;
  void Prescan(const std::function<void(const Record&)>& each) override;
  ReadingRules Begin(std::span<const std::size_t> counts) override;
  bool Next(std::vector<Record>& rows) override;
  std::int64_t totalSize() const override;
  std::string Place(const Record& row) const override;
  PlaceNouns placeNouns() const override { return {"group", "groups"}; }
  bool Summarize() override;
  std::string ReadText() const override { return counted_.read; }

 protected:
  // What a count read and did.
  struct Counted {
    std::unique_ptr<Tally> tally;
    // Whether every paper read was counted and placed (see WorkSummary).
    bool complete = true;
    // What was read and done, for the line that closes the run.
    std::string read;
    // What needs a word of its own, lines for standard error at the end;
    // may be empty.
    std::string notices;
  };
  // Counts every paper; one that cannot be is told to `report`, and
  // `progress` hears how far the reading is.
  virtual Counted Count(ProblemReport& report,
                        const ReadingProgress& progress) = 0;

  const Options& options_;

 private:
  ProblemReport report_;
  Counted counted_;
  std::vector<std::string> header_;
  std::vector<Record> rows_;
};

// --records: a file of papers, one a row, their institutions' types in a
// column.
class CountedRecords : public CountedTables {
 public:
  // `rules`: how the file of papers is read (ReadingRulesOf).
  CountedRecords(const Options& options, const ReadingRules& rules,
                 const ActorMap& map)
      : CountedTables(options), rules_(rules), map_(map) {}

 protected:
  Counted Count(ProblemReport& report,
                const ReadingProgress& progress) override;

 private:
  ReadingRules rules_;
  const ActorMap& map_;
};

// --openalex: OpenAlex works, JSON Lines, plain or gzip-compressed.
class CountedWorks : public CountedTables {
 public:
  CountedWorks(const Options& options, const ActorMap& map)
      : CountedTables(options), map_(map) {}

 protected:
  Counted Count(ProblemReport& report,
                const ReadingProgress& progress) override;

 private:
  const ActorMap& map_;
};

}  // namespace quindle::tables
