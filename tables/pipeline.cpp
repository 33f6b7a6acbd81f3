// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tables/pipeline.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tables/messages.h"

namespace quindle::tables {
namespace {

// A batch of rows, the unit of work of one thread.
struct Batch {
  std::vector<Record> rows;
  std::vector<RunOutcome> outcomes;
  std::string text;  // the rows as written, for the text formats
  std::int64_t first = 1;  // the number of the first row among all, from 1
  // Set by Pipeline::Done under the pipeline's mutex. TakeDone takes the oldest batch only once
  // this is true, so a later batch that finishes first waits behind it.
  bool done = false;
  // Stays true only while every outcome so far has an empty sentence.
  bool allComputed = true;
};

// Rows in one batch. Only the last batch of the input may hold fewer.
constexpr std::size_t kRowsPerBatch = 64;

// Batches in input order, from the reader through the threads to the
// writer. At most `limit` are under way at once, which bounds the memory.
class Pipeline {
 public:
  explicit Pipeline(std::size_t limit) : limit_(limit) {}

  // Waits while the pipeline is full; the batch is then queued for work.
  void Push(std::unique_ptr<Batch> batch) {
    std::unique_lock lock(mutex_);
    // inOrder_ holds a batch from Push until TakeDone, so this wait bounds queued, computing and
    // finished but unwritten batches together.
    room_.wait(lock, [&] { return inOrder_.size() < limit_; });
    inOrder_.push_back(batch.get());
    // The same raw pointer goes into both queues. Ownership returns to a unique_ptr only in
    // TakeDone, so a batch lives until the writer has taken it.
    work_.push_back(batch.release());
    // ready_ is shared by the workers and the writer, so all are woken and each checks its own
    // condition again.
    ready_.notify_all();
  }
  // Called after the last Push. TakeWork and TakeDone then drain what is left before they return
  // nullptr.
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  // The next batch to compute, or nullptr when there is none left.
  Batch* TakeWork() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !work_.empty() || closed_; });
    // Empty here only after Close, so queued work is always handed out first.
    if (work_.empty()) return nullptr;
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
             (closed_ && inOrder_.empty());
    });
    // Empty here means closed with nothing left; otherwise the front batch is done.
    if (inOrder_.empty()) return nullptr;
    std::unique_ptr<Batch> batch(inOrder_.front());
    inOrder_.pop_front();
    // Frees a place for a Push that is waiting on a full pipeline.
    room_.notify_all();
    return batch;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_, room_;
  std::deque<Batch*> inOrder_, work_;
  std::size_t limit_;
  bool closed_ = false;
};

}  // namespace

// text_ is built before the body runs, with name_ still at its default, so standard input gets
// that name. It pulls raw bytes through ReadBytes.
Input::Input(const std::string& path, std::optional<Encoding> encoding)
    : text_([this] { return ReadBytes(); }, path, path == "-" ? name_ : path,
            encoding, [](const std::string& note) { Say(note); }) {
  if (path != "-") {
    name_ = path;
    fd_ = open(path.c_str(), O_RDONLY);
    if (fd_ < 0) Fail("cannot read " + path + ": " + std::strerror(errno));
  }
  // size_ is set only for a regular file, so a pipe keeps 0, the unknown size. Standard input
  // keeps fd_ 0.
  struct stat status {};
  if (fstat(fd_, &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      Fail("cannot read " + name_ + ": it is a folder.");
    }
    if (S_ISREG(status.st_mode)) size_ = status.st_size;
  }
}

Input::~Input() {
  if (fd_ != 0) close(fd_);
}

std::string_view Input::Read() {
  try {
    return text_.Read();
  } catch (const std::runtime_error& e) {
    Fail(e.what());
  }
}

std::string_view Input::ReadBytes() {
  ssize_t n;
  do {
    // Retries when a signal interrupts the read. One call returns what has arrived, up to the
    // buffer's size, and 0 at the end.
    n = read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) Fail("cannot read " + name_ + ": " + std::strerror(errno));
  done_ += n;
  return {buffer_.data(), static_cast<std::size_t>(n)};
}

RowSource::RowSource(Input& input, char delimiter) : input_(input) {
  // Enough text to hold the first line.
  std::string head;
  std::string_view piece;
  // Pieces are gathered until one holds a newline, so the delimiter is detected from at least the
  // whole first line.
  while (!(piece = input_.Read()).empty()) {
    head.append(piece);
    if (head.find('\n') != std::string::npos) break;
  }
  ended_ = piece.empty();
  std::string_view first = head;
  // A UTF-8 byte order mark is skipped only for detection; head is fed to the reader whole.
  if (first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);
  reader_.emplace(delimiter ? delimiter : DetectDelimiter(first));
  reader_->Feed(head, rows_);
  // Reads on until a complete row is out or the input ends. At the end, More passes the ending to
  // the reader through Finish.
  while (rows_.empty() && More()) {
  }
  if (rows_.empty()) {
    Fail(input_.name() + " is empty: its first row must name the columns.");
  }
  // The first row becomes the header and is removed from the data rows.
  header_ = std::move(rows_.front().fields);
  rows_.erase(rows_.begin());
}

bool RowSource::Next(std::vector<Record>& rows) {
  // At most one piece is read per call, so a call can return true with nothing moved.
  if (rows_.empty()) More();
  const bool any = !rows_.empty();
  std::move(rows_.begin(), rows_.end(), std::back_inserter(rows));
  rows_.clear();
  return any || !ended_;
}

bool RowSource::More() {
  if (ended_) return false;
  const std::string_view piece = input_.Read();
  if (piece.empty()) {
    ended_ = true;
    reader_->Finish(rows_);
    return false;
  }
  reader_->Feed(piece, rows_);
  return true;
}

bool ComputeAndWrite(const Layout& layout, const ReadingRules& rules,
                     Output& output, unsigned jobs,
                     const std::function<bool(std::vector<Record>&)>& next,
                     Progress& progress,
                     const std::function<std::int64_t()>& bytesDone) {
  const bool book = output.workbook();
  if (!book) output.Write(HeaderLine(layout, output.format()));
  // Four batches a thread plus four may be under way. For example, 8 jobs allow 36 batches, or
  // 2304 rows.
  Pipeline pipeline(4 * jobs + 4);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < jobs; ++t) {
    threads.emplace_back([&] {
      // Each worker has its own workspace. The other captures are shared and only read.
      BootstrapWorkspace workspace;
      while (Batch* batch = pipeline.TakeWork()) {
        batch->outcomes.reserve(batch->rows.size());
        std::int64_t number = batch->first;
        for (const Record& row : batch->rows) {
          batch->outcomes.push_back(
              ComputeRow(row, layout, rules, number++, &workspace));
          batch->allComputed =
              batch->allComputed && batch->outcomes.back().sentence.empty();
          if (!book) {
            AppendRow(batch->text, row, layout, batch->outcomes.back(),
                      output.format());
          }
        }
        pipeline.Done(batch);
      }
    });
  }
  // Written only by the writer thread, and read here after it is joined.
  bool allComputed = true;
  std::atomic<std::int64_t> bytes{0};
  std::thread writer([&] {
    std::int64_t rows = 0;
    while (std::unique_ptr<Batch> batch = pipeline.TakeDone()) {
      if (book) {
        for (std::size_t r = 0; r < batch->rows.size(); ++r) {
          output.AddRow(batch->rows[r], batch->outcomes[r]);
        }
      } else {
        output.Write(batch->text);
      }
      allComputed = allComputed && batch->allComputed;
      rows += static_cast<std::int64_t>(batch->rows.size());
      progress.Update(rows, bytes.load());
    }
  });

  std::vector<Record> rows;
  std::int64_t queued = 0;
  bool more = true;
  while (more) {
    more = next(rows);
    bytes = bytesDone();
    // Whole batches while more rows come, and the rest at the end.
    std::size_t at = 0;
    // For example, 150 rows while more is true make two batches of 64 and keep 22. When next
    // returns false, the rest go in one last batch.
    while (rows.size() - at >= kRowsPerBatch || (!more && at < rows.size())) {
      auto batch = std::make_unique<Batch>();
      const std::size_t take = std::min(kRowsPerBatch, rows.size() - at);
      // Row numbers run across all batches: the third batch starts at 129.
      batch->first = queued + 1;
      queued += static_cast<std::int64_t>(take);
      std::move(rows.begin() + static_cast<std::ptrdiff_t>(at),
                rows.begin() + static_cast<std::ptrdiff_t>(at + take),
                std::back_inserter(batch->rows));
      pipeline.Push(std::move(batch));
      at += take;
    }
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // Workers stop once no work is left. The writer stops once every batch is written, so all rows
  // are written before the joins return.
  pipeline.Close();
  for (std::thread& t : threads) t.join();
  writer.join();
  progress.Clear();
  return allComputed;
}

}  // namespace quindle::tables
