// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Where the tool's tables come from, one row a table: files of tables, or
// papers counted into tables. The pipeline (pipeline.h) reads every kind
// the same way; a new kind of input is one class deriving from RowSource,
// and a line in the tool's choice of source (tool.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "sheets/actor_file.h"
#include "sheets/table_file.h"
#include "tool/summary.h"

namespace quindle::tables {

// How far a source has read before its first row: bytes, and the things
// read (papers, works), as `noun` names them. Called on the pipeline's
// thread, which draws the line (run/progress.h).
using ReadingProgress = std::function<void(
    std::int64_t bytes, std::int64_t items, const char* noun)>;

// The pipeline calls, in this order: Open; header, name and a layout;
// Prescan when Open was asked for it; Begin; Next until it answers false,
// with bytesRead and totalSize between; Advise once every row is written;
// Summarize once the output is in place. Every call fails (messages.h) with
// a sentence when the input cannot be read.
class RowSource {
 public:
  virtual ~RowSource() = default;

  // Reads as far as the column names, or further (papers are counted
  // before the first table is known). `prescan`: every row will be gone
  // over once before they are read (Prescan).
  virtual void Open(bool prescan, const ReadingProgress& progress) = 0;

  // The column names.
  virtual const std::vector<std::string>& header() const = 0;
  // The name a message about the columns begins with, as "NAME: why".
  virtual std::string name() const = 0;

  // The columns of the four actors' tables, and those of N actors' (with
  // the columns `uncertainty` asks for); both fail when a count column is
  // missing or named twice.
  virtual Layout FindLayout() const;
  virtual ActorLayout FindActorLayout(const std::string& letters,
                                      const UncertaintyRequest& uncertainty);

  // Gives every row to `each` once, in order, before the reading proper.
  virtual void Prescan(const std::function<void(const Record&)>& each) = 0;

  // Starts the reading once the count columns are known; returns how the
  // fields of the rows are read.
  virtual ReadingRules Begin(std::span<const std::size_t> counts) = 0;

  // Moves the rows read since into `rows`; false at the end.
  virtual bool Next(std::vector<Record>& rows) = 0;

  // The bytes of the input, 0 when not known; and how far the rows given
  // so far reach into it, 0 when every byte was read before the first row.
  virtual std::int64_t totalSize() const { return 0; }
  virtual std::int64_t bytesRead() const { return 0; }
  // Whether the input began with UTF-8's byte-order mark (Excel's "CSV
  // UTF-8"), which the output then keeps.
  virtual bool byteOrderMark() const { return false; }

  // What a sentence about `row` begins with, when the name of the input it
  // came from is worth saying.
  virtual std::string RowPrefix(const Record& row) const;

  // Where a table stands, as a sentence about several names them after
  // PlaceNouns (summary.h): its line ("4"; "4 of b.csv" among several
  // files), or the group of papers it counts.
  virtual std::string Place(const Record& row) const;
  virtual PlaceNouns placeNouns() const { return {}; }
  // The delimiter of the text the rows were read from; 0 when they were
  // not read from delimited text.
  virtual char delimiter() const { return 0; }

  // Says on standard error how the input could be read better, once every
  // row is written and before the output is put in place.
  virtual void Advise() {}
  // Says what was read that needs a word of its own, once the output is in
  // place; returns whether every thing read was counted.
  virtual bool Summarize() { return true; }
  // What was read, for the line that closes the run ("6 records read");
  // empty for files of tables, whose rows are the tables.
  virtual std::string ReadText() const { return {}; }
};

}  // namespace quindle::tables
