// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "run/progress.h"
#include "run/team.h"
#include "sheets/count_notes.h"
#include "tool/messages.h"
#include "tool/summary.h"

namespace quindle::tables {
namespace {

// What computing a row noticed, for the findings of the run.
struct RowNote {
  bool computed = false;      // every figure asked for was formed
  bool tiny = false;          // under the threshold of units (summary.h)
  bool notResampled = false;  // its bootstrap intervals could not be formed
  CountNotes counts;
};

// A batch of rows, the unit of work of one thread.
struct Batch {
  std::vector<Record> rows;
  std::vector<RunOutcome> outcomes;
  std::vector<RowNote> notes;  // by row
  std::string text;            // the rows as written, for the text formats
  std::int64_t first = 1;      // the number of the first row among all, from 1
  BootstrapWorkspace* workspace = nullptr;  // the computing thread's own
  bool done = false;
  bool allComputed = true;
};

constexpr std::size_t kRowsPerBatch = 64;

// Batches in input order, from the reader through the threads to the
// writer. At most `limit` are under way at once, which bounds the memory.
// A failure on any thread stops them all at their next wait.
class Pipeline {
 public:
  explicit Pipeline(std::size_t limit) : limit_(limit) {}

  // Waits while the pipeline is full; the batch is then queued for work.
  // Does nothing once stopped.
  void Push(std::unique_ptr<Batch> batch) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return inOrder_.size() < limit_ || failure_; });
    if (failure_) return;
    work_.push_back(batch.get());
    inOrder_.push_back(std::move(batch));
    ready_.notify_all();
  }
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  // Keeps the first failure, for the calling thread, and stops every
  // thread.
  void Stop(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(failure);
    stopped_ = true;
    ready_.notify_all();
    room_.notify_all();
  }
  // Asked between rows, without the lock.
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }
  // Throws the failure that stopped the pipeline, if one did.
  void RethrowFailure() {
    std::lock_guard lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
  }
  // The next batch to compute, or nullptr when there is none left.
  Batch* TakeWork() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !work_.empty() || closed_ || failure_; });
    if (work_.empty() || failure_) return nullptr;
    Batch* batch = work_.front();
    work_.pop_front();
    return batch;
  }
  void Done(Batch* batch) {
    std::lock_guard lock(mutex_);
    batch->done = true;
    ready_.notify_all();
  }
  // The oldest batch once it is computed, or nullptr at the end.
  std::unique_ptr<Batch> TakeDone() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] {
      return (!inOrder_.empty() && inOrder_.front()->done) ||
             (closed_ && inOrder_.empty()) || failure_;
    });
    if (inOrder_.empty() || failure_) return nullptr;
    std::unique_ptr<Batch> batch = std::move(inOrder_.front());
    inOrder_.pop_front();
    room_.notify_all();
    return batch;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<std::unique_ptr<Batch>> inOrder_;
  std::deque<Batch*> work_;  // of inOrder_, not yet taken
  std::size_t limit_;
  bool closed_ = false;
  std::exception_ptr failure_;
  std::atomic<bool> stopped_{false};
};

// Streams every row of `source` through `work` on `jobs` threads, after
// `header`, and writes the batches in their order; returns whether every
// row was computed. `work` computes one row into its batch, with its note.
// `account` hears every row as it is written, in order, with whether it
// was computed and written in full. A failure on any thread (the reading on
// this one, the computing and writing on others) stops every thread; it is
// thrown here once all have ended.
bool Stream(
    const std::string& header, Output& output, unsigned jobs, RowSource& source,
    Progress& progress, const std::function<void(const Record&, Batch&)>& work,
    const std::function<void(const Record&, const RowNote&, bool)>& account) {
  const bool book = output.format().workbook;
  output.Write(header);
  Pipeline pipeline(4 * jobs + 4);
  const auto guarded = [&pipeline](const std::function<void()>& task) {
    try {
      task();
    } catch (...) {
      pipeline.Stop(std::current_exception());
    }
  };
  // A thread waiting for a batch lets the team's helpers compute the
  // pieces of a long table (a bootstrap) on its core.
  Team team(jobs);
  std::vector<std::thread> threads;
  bool allComputed = true;
  std::atomic<std::int64_t> bytes{0}, read{0}, computed{0};
  // Drawn by whichever thread comes by when it is due: the writer alone
  // would wait out a batch of slow rows (a bootstrap) without a word.
  std::mutex drawing;
  const auto report = [&] {
    const std::unique_lock lock(drawing, std::try_to_lock);
    if (!lock.owns_lock()) return;
    progress.Update({computed.load(), read.load(), bytes.load()});
  };
  try {
    for (unsigned t = 0; t < jobs; ++t) {
      threads.emplace_back(guarded, [&] {
        BootstrapWorkspace workspace;
        while (Batch* batch = pipeline.TakeWork()) {
          const Team::Member member(team);
          batch->workspace = &workspace;
          for (const Record& row : batch->rows) {
            if (pipeline.stopped()) return;
            work(row, *batch);
            batch->allComputed =
                batch->notes.back().computed && batch->allComputed;
            computed.fetch_add(1, std::memory_order_relaxed);
            report();
          }
          pipeline.Done(batch);
        }
      });
    }
    threads.emplace_back(guarded, [&] {
      while (std::unique_ptr<Batch> batch = pipeline.TakeDone()) {
        for (std::size_t r = 0; r < batch->rows.size(); ++r) {
          bool written = true;
          if (book && !output.AddRow(batch->rows[r], batch->outcomes[r])) {
            batch->allComputed = written = false;
          }
          account(batch->rows[r], batch->notes[r], written);
        }
        if (!book) output.Write(batch->text);
        allComputed = allComputed && batch->allComputed;
      }
    });

    std::vector<Record> rows;
    std::int64_t queued = 0;
    bool more = true;
    while (more && !pipeline.stopped()) {
      more = source.Next(rows);
      bytes = source.bytesRead();
      // Whole batches while more rows come, and the rest at the end.
      std::size_t at = 0;
      while (rows.size() - at >= kRowsPerBatch || (!more && at < rows.size())) {
        auto batch = std::make_unique<Batch>();
        const std::size_t take = std::min(kRowsPerBatch, rows.size() - at);
        batch->first = queued + 1;
        queued += static_cast<std::int64_t>(take);
        std::move(rows.begin() + static_cast<std::ptrdiff_t>(at),
                  rows.begin() + static_cast<std::ptrdiff_t>(at + take),
                  std::back_inserter(batch->rows));
        pipeline.Push(std::move(batch));
        at += take;
      }
      read = queued + static_cast<std::int64_t>(rows.size() - at);
      rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(at));
    }
  } catch (...) {
    pipeline.Stop(std::current_exception());
  }
  pipeline.Close();
  for (std::thread& t : threads) t.join();
  progress.Clear();
  pipeline.RethrowFailure();
  return allComputed;
}

// Adds a row as written to the run's findings: `computed` whether all its
// figures were formed and written; `counts` the count columns of `header`,
// in the order of the row's note.
void Account(Findings& findings, const RowSource& source, const Record& row,
             const RowNote& note, bool computed,
             const std::vector<std::string>& header,
             std::span<const std::size_t> counts, double tinyBelow) {
  ++findings.tables;
  const std::string place = source.Place(row);
  if (computed) {
    ++findings.computed;
  } else {
    findings.withError.Add(place);
  }
  if (note.notResampled) ++findings.notResampled;
  if (note.counts.blank == 0 && note.counts.thousands == 0 && !note.tiny) {
    return;
  }
  const std::string line = source.placeNouns().one + " " + place;
  // Named in the order of the columns in the file.
  std::vector<std::size_t> order;
  for (std::size_t k = 0; k < counts.size() && k < 64; ++k) order.push_back(k);
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return counts[a] < counts[b];
  });
  for (const std::size_t k : order) {
    const std::uint64_t bit = std::uint64_t{1} << k;
    if (note.counts.blank & bit) {
      findings.blank.Add(header[counts[k]] + " on " + line);
    }
    if (note.counts.thousands & bit) {
      if (findings.thousandsExample.empty()) {
        findings.thousandsExample = FieldOrEmpty(row, counts[k]);
      }
      findings.thousands.Add(header[counts[k]] + " on " + line);
    }
  }
  if (note.tiny) {
    findings.tiny.Add(place);
    findings.tinyBelow = tinyBelow;
  }
}

// The four actors' figures of every row.
bool ComputeAndWrite(const Layout& layout, const ReadingRules& rules,
                     Output& output, unsigned jobs, RowSource& source,
                     Progress& progress, Findings& findings) {
  const bool book = output.format().workbook;
  const Format format = output.format().text;
  const char delimiter = source.delimiter();
  const double tinyBelow = kUnitsPerCell * kCellCount;
  return Stream(
      book ? "" : HeaderLine(layout, format), output, jobs, source, progress,
      [&](const Record& row, Batch& batch) {
        const std::int64_t number =
            batch.first + static_cast<std::int64_t>(batch.outcomes.size());
        batch.outcomes.push_back(
            ComputeRow(row, layout, rules, number, batch.workspace));
        std::string& sentence = batch.outcomes.back().sentence;
        if (!sentence.empty()) {
          sentence.insert(0, source.RowPrefix(row));
        }
        if (!book) {
          AppendRow(batch.text, row, layout, batch.outcomes.back(), format,
                    rules.decimalPoint);
        }
        const RunOutcome& outcome = batch.outcomes.back();
        RowNote& note = batch.notes.emplace_back();
        note.computed = outcome.sentence.empty();
        note.notResampled = outcome.notResampled;
        // Only counts that were read, and so used, are worth a word.
        if (outcome.counts) {
          note.counts =
              NoticeCounts(row, layout.countColumn, layout.header.size(),
                           delimiter, rules.decimalPoint);
        }
        if (outcome.counts &&
            outcome[Figure::kT].change == FigureText::Change::kShow) {
          const RelationCounts& c = *outcome.counts;
          const double n =
              double{c.other} + c.I + c.U + c.UI + c.G + c.IG + c.UG + c.UIG;
          note.tiny = n < tinyBelow;
        }
      },
      [&](const Record& row, const RowNote& note, bool written) {
        Account(findings, source, row, note, written && note.computed,
                layout.header, layout.countColumn, tinyBelow);
      });
}

// The figures of the actors of `layout`, in the wide or the long form.
bool ComputeAndWrite(const ActorLayout& layout, bool longForm,
                     const ReadingRules& rules, Output& output, unsigned jobs,
                     RowSource& source, Progress& progress,
                     Findings& findings) {
  const Format format = output.format().text;
  const char delimiter = source.delimiter();
  const double tinyBelow =
      kUnitsPerCell * static_cast<double>(layout.countColumn.size());
  return Stream(
      ActorHeaderLine(layout, format, longForm), output, jobs, source, progress,
      [&](const Record& row, Batch& batch) {
        const auto number = batch.first + (&row - batch.rows.data());
        const ActorFigures figures = ComputeActorRow(
            row, layout, rules, static_cast<std::uint64_t>(number),
            *batch.workspace);
        AppendActorRow(batch.text, row, layout, figures, format, longForm,
                       rules.decimalPoint);
        RowNote& note = batch.notes.emplace_back();
        note.computed = ActorSentence(figures).empty();
        for (const Triad& triad : figures.triads) {
          note.notResampled = note.notResampled || triad.run.notResampled;
        }
        // Only counts that were read, and so used, are worth a word.
        if (!figures.refused) {
          note.counts =
              NoticeCounts(row, layout.countColumn, layout.header.size(),
                           delimiter, rules.decimalPoint);
        }
        note.tiny = figures.sentence.empty() && figures.total < tinyBelow;
      },
      [&](const Record& row, const RowNote& note, bool written) {
        Account(findings, source, row, note, written && note.computed,
                layout.header, layout.countColumn, tinyBelow);
      });
}

}  // namespace

int RunTables(RowSource& source, const Options& options, Output& output,
              bool showProgress) {
  const bool many = options.manyActors();
  // JSON Lines and a workbook write a label column whose every value is a
  // number (a year) as numbers, which takes a look at every row first.
  const bool typed = !many && (output.format().workbook ||
                               output.format().text == Format::kJsonLines);
  {
    Progress reading(showProgress, source.totalSize(), DrawProgress);
    try {
      source.Open(
          typed, [&](std::int64_t bytes, std::int64_t items, const char* noun) {
            reading.Reading(bytes, items, noun);
          });
    } catch (...) {
      reading.Clear();
      throw;
    }
    reading.Clear();
  }
  bool allComputed = false;
  Findings findings;
  if (many) {
    const ActorLayout layout =
        source.FindActorLayout(options.actors, options.uncertainty);
    const ReadingRules rules = source.Begin(layout.countColumn);
    output.Open(Layout{}, rules.decimalPoint, source.byteOrderMark());
    Progress progress(showProgress, source.totalSize(), DrawProgress);
    allComputed = ComputeAndWrite(layout, options.longForm, rules, output,
                                  options.jobs, source, progress, findings);
  } else {
    Layout layout = source.FindLayout();
    layout.uncertainty = options.uncertainty;
    NameWrittenColumns(layout);
    if (typed) {
      NumberColumns numbers(layout);
      source.Prescan([&](const Record& row) { numbers.Add(row); });
      numbers.MarkIn(layout);
    }
    const ReadingRules rules = source.Begin(layout.countColumn);
    output.Open(layout, rules.decimalPoint, source.byteOrderMark());
    Progress progress(showProgress, source.totalSize(), DrawProgress);
    allComputed = ComputeAndWrite(layout, rules, output, options.jobs, source,
                                  progress, findings);
  }
  const PlaceNouns nouns = source.placeNouns();
  for (const std::string& sentence :
       FindingsSentences(findings, nouns, source.delimiter(), !options.quiet)) {
    Say(sentence);
  }
  source.Advise();
  output.Finish();
  if (findings.notResampled > 0) {
    Say(NotResampledSentence(findings.notResampled,
                             UncertaintyWords{}.bootstrap));
  }
  const bool complete = source.Summarize();
  if (!options.quiet) Say(SummaryLine(source.ReadText(), findings, nouns));
  return allComputed && complete ? kAllComputed : kSomeNotComputed;
}

}  // namespace quindle::tables
