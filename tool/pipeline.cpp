// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tool/pipeline.h"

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
};

constexpr std::size_t kRowsPerBatch = 64;

// Batches in input order, from the reader through the threads to the
// writer. At most `limit` are under way at once, which bounds the memory.
class Pipeline {
 public:
  explicit Pipeline(std::size_t limit) : limit_(limit) {}

  // Waits while the pipeline is full; the batch is then queued for work.
  void Push(std::unique_ptr<Batch> batch) {
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return inOrder_.size() < limit_; });
    inOrder_.push_back(batch.get());
    work_.push_back(batch.release());
    ready_.notify_all();
  }
  void Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    ready_.notify_all();
  }
  // The next batch to compute, or nullptr when there is none left.
  Batch* TakeWork() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !work_.empty() || closed_; });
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
    if (inOrder_.empty()) return nullptr;
    std::unique_ptr<Batch> batch(inOrder_.front());
    inOrder_.pop_front();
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

Input::Input(const std::string& path, std::optional<Encoding> encoding,
             const std::string& name, bool notes)
    : name_(!name.empty() ? name
            : path == "-" ? "standard input"
                          : path),
      text_([this] { return ReadBytes(); }, path, name_, encoding,
            [notes](const std::string& note) {
              if (notes) Say(note);
            }) {
  if (path != "-") {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) Fail("cannot read " + name_ + ": " + std::strerror(errno));
  }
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
    n = read(fd_, buffer_.data(), buffer_.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) Fail("cannot read " + name_ + ": " + std::strerror(errno));
  done_ += n;
  return {buffer_.data(), static_cast<std::size_t>(n)};
}

RowSource::RowSource(Input& input, char delimiter) : input_(input) {
  // Enough text to hold the first line, however its lines end.
  std::string head;
  std::string_view piece;
  while (!(piece = input_.Read()).empty()) {
    head.append(piece);
    if (head.find_first_of("\r\n") != std::string::npos) break;
  }
  std::string_view first = head;
  if (first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);
  delimiter_ =
      delimiter ? delimiter
                : DetectDelimiter(first.substr(0, first.find_first_of("\r\n")));
  reader_.emplace(delimiter_);
  reader_->Feed(head, rows_);
  if (piece.empty()) {
    ended_ = true;
    reader_->Finish(rows_);
  }
  while (rows_.empty() && More()) {
  }
  if (rows_.empty()) {
    Fail(input_.name() + " is empty: its first row must name the columns.");
  }
  header_ = std::move(rows_.front().fields);
  rows_.erase(rows_.begin());
}

bool RowSource::Next(std::vector<Record>& rows) {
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

InputFiles::InputFiles(const std::vector<std::string>& given) : paths_(given) {
  if (paths_.empty()) paths_.emplace_back("-");
  for (const std::string& path : paths_) {
    names_.push_back(path == "-" ? "standard input" : path);
  }
}

InputFiles::~InputFiles() {
  for (std::FILE* spool : spools_) std::fclose(spool);
}

void InputFiles::MakeRereadable() {
  for (std::size_t i = 0; i < paths_.size(); ++i) {
    struct stat status {};
    const bool regular = paths_[i] != "-" &&
                         stat(paths_[i].c_str(), &status) == 0 &&
                         S_ISREG(status.st_mode);
    if (regular) continue;
    const int from =
        paths_[i] == "-" ? 0 : open(paths_[i].c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
      Fail("cannot read " + names_[i] + ": " + std::strerror(errno));
    }
    std::FILE* spool = std::tmpfile();
    if (!spool) {
      Fail("cannot keep " + names_[i] +
           " in a temporary file: " + std::strerror(errno));
    }
    spools_.push_back(spool);
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const ssize_t n = read(from, buffer.data(), buffer.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail("cannot read " + names_[i] + ": " + std::strerror(errno));
      if (n == 0) break;
      if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(n), spool) !=
          static_cast<std::size_t>(n)) {
        Fail("cannot keep " + names_[i] +
             " in a temporary file: " + std::strerror(errno));
      }
    }
    if (from != 0) close(from);
    if (std::fflush(spool) != 0) {
      Fail("cannot keep " + names_[i] +
           " in a temporary file: " + std::strerror(errno));
    }
    paths_[i] = "/proc/self/fd/" + std::to_string(fileno(spool));
  }
}

TableStream::TableStream(const InputFiles& files,
                         std::optional<Encoding> encoding, char delimiter,
                         bool notes)
    : files_(files), encoding_(encoding), delimiter_(delimiter), notes_(notes) {
  size_ = FilesSize(files_.paths());
  Start(0);
  header_ = source_->header();
}

TableStream::~TableStream() = default;

void TableStream::Start(std::size_t file) {
  file_ = file;
  source_.reset();
  input_ = std::make_unique<Input>(files_.path(file), encoding_,
                                   files_.name(file), notes_);
  source_ = std::make_unique<RowSource>(*input_, delimiter_);
  if (file > 0 && source_->header() != header_) {
    Fail(input_->name() + ": its header row is not that of " + files_.name(0) +
         ": files read together must name the same columns in the same "
         "order.");
  }
}

bool TableStream::Next(std::vector<Record>& rows) {
  for (;;) {
    const std::size_t from = rows.size();
    const bool more = source_->Next(rows);
    for (std::size_t r = from; r < rows.size(); ++r) {
      rows[r].file = static_cast<std::uint32_t>(file_);
    }
    if (more) return true;
    if (file_ + 1 == files_.size()) return false;
    finished_ += input_->done();
    Start(file_ + 1);
  }
}

namespace {

// Streams every row that `next` gives through `work` on `jobs` threads,
// after `header`, and writes the batches in their order; returns whether
// every row was computed. `work` computes one row into its batch and says
// whether it was computed.
bool Stream(const std::string& header, Output& output, unsigned jobs,
            const std::function<bool(std::vector<Record>&)>& next,
            Progress& progress, const std::function<std::int64_t()>& bytesDone,
            const std::function<bool(const Record&, Batch&)>& work) {
  const bool book = output.format().workbook;
  output.Write(header);
  Pipeline pipeline(4 * jobs + 4);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < jobs; ++t) {
    threads.emplace_back([&] {
      BootstrapWorkspace workspace;
      while (Batch* batch = pipeline.TakeWork()) {
        batch->workspace = &workspace;
        for (const Record& row : batch->rows) {
          batch->allComputed = work(row, *batch) && batch->allComputed;
        }
        pipeline.Done(batch);
      }
    });
  }
  bool allComputed = true;
  std::atomic<std::int64_t> bytes{0};
  std::thread writer([&] {
    std::int64_t rows = 0;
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
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(at));
  }
  pipeline.Close();
  for (std::thread& t : threads) t.join();
  writer.join();
  progress.Clear();
  return allComputed;
}

}  // namespace

bool ComputeAndWrite(const Layout& layout, const ReadingRules& rules,
                     Output& output, unsigned jobs,
                     const std::function<bool(std::vector<Record>&)>& next,
                     Progress& progress,
                     const std::function<std::int64_t()>& bytesDone,
                     const InputFiles* files) {
  const bool book = output.format().workbook;
  const Format format = output.format().text;
  const bool named = files && files->size() > 1;
  return Stream(book ? "" : HeaderLine(layout, format), output, jobs, next,
                progress, bytesDone, [&](const Record& row, Batch& batch) {
                  const std::int64_t number =
                      batch.first +
                      static_cast<std::int64_t>(batch.outcomes.size());
                  batch.outcomes.push_back(
                      ComputeRow(row, layout, rules, number, batch.workspace));
                  std::string& sentence = batch.outcomes.back().sentence;
                  if (named && !sentence.empty()) {
                    sentence.insert(0, files->name(row.file) + ": ");
                  }
                  if (!book) {
                    AppendRow(batch.text, row, layout, batch.outcomes.back(),
                              format, rules.decimalPoint);
                  }
                  return batch.outcomes.back().sentence.empty();
                });
}

bool ComputeAndWrite(const ActorLayout& layout, bool longForm,
                     const ReadingRules& rules, Output& output, unsigned jobs,
                     const std::function<bool(std::vector<Record>&)>& next,
                     Progress& progress,
                     const std::function<std::int64_t()>& bytesDone) {
  const Format format = output.format().text;
  return Stream(ActorHeaderLine(layout, format, longForm), output, jobs, next,
                progress, bytesDone, [&](const Record& row, Batch& batch) {
                  const auto number = batch.first + (&row - batch.rows.data());
                  const ActorFigures figures = ComputeActorRow(
                      row, layout, rules, static_cast<std::uint64_t>(number),
                      *batch.workspace);
                  AppendActorRow(batch.text, row, layout, figures, format,
                                 longForm, rules.decimalPoint);
                  return ActorSentence(figures).empty();
                });
}

}  // namespace quindle::tables
