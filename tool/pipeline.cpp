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
#include <string>
#include <thread>
#include <vector>

#include "run/progress.h"
#include "tool/messages.h"

namespace quindle::tables {
namespace {

// A batch of rows, the unit of work of one thread.
struct Batch {
  std::vector<Record> rows;
  std::vector<RunOutcome> outcomes;
  std::string text;        // the rows as written, for the text formats
  std::int64_t first = 1;  // the number of the first row among all, from 1
  BootstrapWorkspace* workspace = nullptr;  // the computing thread's own
  bool done = false;
  bool allComputed = true;
  std::int64_t notResampled = 0;  // tables without bootstrap intervals
};

constexpr std::size_t kRowsPerBatch = 64;

// What a stream of rows leaves to be said at its end.
struct Streamed {
  bool allComputed = true;
  std::int64_t notResampled = 0;  // tables without bootstrap intervals
};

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
// row was computed, and how many tables were not resampled. `work` computes one
// row into its batch and says whether it was computed. A failure on any thread
// (the reading on this one, the computing and writing on others) stops every
// thread; it is thrown here once all have ended.
Streamed Stream(const std::string& header, Output& output, unsigned jobs,
                RowSource& source, Progress& progress,
                const std::function<bool(const Record&, Batch&)>& work) {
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
  std::vector<std::thread> threads;
  Streamed streamed;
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
          batch->workspace = &workspace;
          for (const Record& row : batch->rows) {
            if (pipeline.stopped()) return;
            batch->allComputed = work(row, *batch) && batch->allComputed;
            computed.fetch_add(1, std::memory_order_relaxed);
            report();
          }
          pipeline.Done(batch);
        }
      });
    }
    threads.emplace_back(guarded, [&] {
      while (std::unique_ptr<Batch> batch = pipeline.TakeDone()) {
        if (book) {
          for (std::size_t r = 0; r < batch->rows.size(); ++r) {
            if (!output.AddRow(batch->rows[r], batch->outcomes[r])) {
              batch->allComputed = false;
            }
          }
        } else {
          output.Write(batch->text);
        }
        streamed.allComputed = streamed.allComputed && batch->allComputed;
        streamed.notResampled += batch->notResampled;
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
  return streamed;
}

// The four actors' figures of every row.
Streamed ComputeAndWrite(const Layout& layout, const ReadingRules& rules,
                         Output& output, unsigned jobs, RowSource& source,
                         Progress& progress) {
  const bool book = output.format().workbook;
  const Format format = output.format().text;
  return Stream(book ? "" : HeaderLine(layout, format), output, jobs, source,
                progress, [&](const Record& row, Batch& batch) {
                  const std::int64_t number =
                      batch.first +
                      static_cast<std::int64_t>(batch.outcomes.size());
                  batch.outcomes.push_back(
                      ComputeRow(row, layout, rules, number, batch.workspace));
                  batch.notResampled += batch.outcomes.back().notResampled;
                  std::string& sentence = batch.outcomes.back().sentence;
                  if (!sentence.empty()) {
                    sentence.insert(0, source.RowPrefix(row));
                  }
                  if (!book) {
                    AppendRow(batch.text, row, layout, batch.outcomes.back(),
                              format, rules.decimalPoint);
                  }
                  return batch.outcomes.back().sentence.empty();
                });
}

// The figures of the actors of `layout`, in the wide or the long form.
Streamed ComputeAndWrite(const ActorLayout& layout, bool longForm,
                         const ReadingRules& rules, Output& output,
                         unsigned jobs, RowSource& source, Progress& progress) {
  const Format format = output.format().text;
  return Stream(ActorHeaderLine(layout, format, longForm), output, jobs, source,
                progress, [&](const Record& row, Batch& batch) {
                  const auto number = batch.first + (&row - batch.rows.data());
                  const ActorFigures figures = ComputeActorRow(
                      row, layout, rules, static_cast<std::uint64_t>(number),
                      *batch.workspace);
                  AppendActorRow(batch.text, row, layout, figures, format,
                                 longForm, rules.decimalPoint);
                  for (const Triad& triad : figures.triads) {
                    if (triad.run.notResampled) {
                      ++batch.notResampled;
                      break;
                    }
                  }
                  return ActorSentence(figures).empty();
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
  Streamed streamed;
  if (many) {
    const ActorLayout layout =
        source.FindActorLayout(options.actors, options.uncertainty);
    const ReadingRules rules = source.Begin(layout.countColumn);
    output.Open(Layout{}, rules.decimalPoint, source.byteOrderMark());
    Progress progress(showProgress, source.totalSize(), DrawProgress);
    streamed = ComputeAndWrite(layout, options.longForm, rules, output,
                               options.jobs, source, progress);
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
    streamed =
        ComputeAndWrite(layout, rules, output, options.jobs, source, progress);
  }
  source.Advise();
  output.Finish();
  if (streamed.notResampled > 0) {
    Say(NotResampledSentence(static_cast<std::size_t>(streamed.notResampled),
                             UncertaintyWords{}.bootstrap));
  }
  const bool complete = source.Summarize();
  return streamed.allComputed && complete ? kAllComputed : kSomeNotComputed;
}

}  // namespace quindle::tables
