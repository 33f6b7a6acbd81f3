// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// quindle-tables: every table of a file computed, one a row, written back
// with its figures. It streams: rows are read in batches, computed on every
// core and written in their input order, so memory stays bounded whatever
// the file's length.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tables/encoding.h"
#include "tables/output_file.h"
#include "tables/table_file.h"
#include "tables/workbook.h"

namespace {

using namespace quindle::tables;

constexpr const char* kProgram = "quindle-tables";

// Exit statuses scripts can rely on.
constexpr int kAllComputed = 0;
constexpr int kSomeNotComputed = 1;
constexpr int kCannotCarryOut = 2;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  std::exit(kCannotCarryOut);
}

// A batch of rows, the unit of work of one thread.
struct Batch {
  std::vector<Record> rows;
  std::vector<quindle::RunOutcome> outcomes;
  std::string text;  // the rows as written, for the text formats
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

// A line on standard error while a long file is computed: rows done, rows a
// second and, for a file of known size, the time left.
class Progress {
 public:
  Progress(bool shown, std::int64_t totalBytes)
      : shown_(shown), totalBytes_(totalBytes) {}

  void Update(std::int64_t rows, std::int64_t bytes) {
    if (!shown_) return;
    const auto now = Clock::now();
    const double seconds = Seconds(start_, now);
    if (seconds < 1 || Seconds(last_, now) < 0.25) return;
    last_ = now;
    const double rate = rows / seconds;
    char line[160];
    int n = std::snprintf(line, sizeof line, "\r%lld rows, %.0f rows a second",
                          static_cast<long long>(rows), rate);
    if (totalBytes_ > 0 && bytes > 0) {
      const double left = seconds * (totalBytes_ - bytes) / bytes;
      n += std::snprintf(line + n, sizeof line - n, ", %d:%02d left",
                         static_cast<int>(left) / 60,
                         static_cast<int>(left) % 60);
    }
    std::snprintf(line + n, sizeof line - n, "\033[K");
    std::fputs(line, stderr);
    drawn_ = true;
  }
  void Clear() {
    if (drawn_) std::fputs("\r\033[K", stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  static double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
  }
  bool shown_;
  std::int64_t totalBytes_;
  Clock::time_point start_ = Clock::now(), last_ = start_;
  bool drawn_ = false;
};

std::optional<Format> FormatOfName(const std::string& name) {
  if (name == "csv") return Format::kCsv;
  if (name == "tsv") return Format::kTsv;
  if (name == "jsonl") return Format::kJsonLines;
  return std::nullopt;
}

bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Computes T(uig), I and R, in millibits, for every table of a file, one "
      "table a row.\nThe header row names the eight count columns UI, UG, IG, "
      "UIG, U, I, G and other;\nevery other column is a label, written back "
      "unchanged.",
      kProgram};
  std::string input = "-";
  std::string output;
  std::string formatName;
  std::string delimiterName;
  bool decimalComma = false;
  std::string encodingName;
  bool quiet = false;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  app.add_option("FILE", input,
                 "File of tables, comma, semicolon or tab separated (- or "
                 "none: standard input)");
  app.add_option("-o,--output", output,
                 "Write to this file: CSV, or TSV for .tsv, JSON Lines for "
                 ".jsonl, an Excel workbook for .xlsx");
  app.add_option("--format", formatName,
                 "Format on standard output: csv (the default), tsv or jsonl")
      ->check(CLI::IsMember({"csv", "tsv", "jsonl"}));
  app.add_option("--delimiter", delimiterName,
                 "Field separator of FILE: , ; or tab (default: found from "
                 "the header row)")
      ->check(CLI::IsMember({",", ";", "tab", "\t"}));
  app.add_option("--encoding", encodingName,
                 "Encoding of FILE: utf-8, windows-1252 or latin-1 (default: "
                 "UTF-8, or Windows-1252 for a file that is not UTF-8)")
      ->check(CLI::IsMember({"utf-8", "windows-1252", "latin-1"},
                            CLI::ignore_case));
  app.add_flag("--decimal-comma", decimalComma,
               "Counts are written with a comma as the decimal point");
  app.add_option("-j,--jobs", jobs, "Threads that compute (default: one a core)")
      ->check(CLI::Range(1u, 1024u));
  app.add_flag("-q,--quiet", quiet, "Show no progress line");
  app.set_version_flag("--version", std::string(kProgram) + " " QUINDLE_VERSION);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int status = app.exit(e);
    return status == 0 ? 0 : kCannotCarryOut;
  }

  // The output's format and where it goes.
  Format format = Format::kCsv;
  bool workbook = false;
  if (!output.empty()) {
    if (!formatName.empty()) {
      Fail("--format is for standard output; the name given with -o decides "
           "the format of a file.");
    }
    if (EndsWith(output, ".xlsx")) workbook = true;
    if (EndsWith(output, ".tsv")) format = Format::kTsv;
    if (EndsWith(output, ".jsonl")) format = Format::kJsonLines;
  } else if (!formatName.empty()) {
    format = *FormatOfName(formatName);
  }

  ReadingRules rules;
  if (!delimiterName.empty()) {
    rules.delimiter = delimiterName == "tab" ? '\t' : delimiterName[0];
  }
  if (decimalComma) {
    rules.decimalPoint = ',';
    if (rules.delimiter == ',') {
      Fail("--decimal-comma cannot be read from a comma-separated file.");
    }
  }

  // The input, in pieces.
  std::FILE* in = stdin;
  std::string inputName = "standard input";
  if (input != "-") {
    inputName = input;
    in = std::fopen(input.c_str(), "rb");
    if (!in) Fail("cannot read " + input + ": " + std::strerror(errno));
  }
  std::int64_t totalBytes = 0;
  struct stat status {};
  if (fstat(fileno(in), &status) == 0 && S_ISREG(status.st_mode)) {
    totalBytes = status.st_size;
  } else if (fstat(fileno(in), &status) == 0 && S_ISDIR(status.st_mode)) {
    Fail("cannot read " + inputName + ": it is a folder.");
  }
  std::vector<char> buffer(1 << 20);
  std::int64_t bytesRead = 0;
  const auto readBytes = [&]() -> std::string_view {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    if (n == 0 && std::ferror(in)) {
      Fail("cannot read " + inputName + ": " + std::strerror(errno));
    }
    bytesRead += static_cast<std::int64_t>(n);
    return {buffer.data(), n};
  };
  // Read as UTF-8 whatever its encoding.
  TextInput text(readBytes, input, inputName, EncodingOfName(encodingName),
                 [](const std::string& note) {
                   std::fprintf(stderr, "%s: %s\n", kProgram, note.c_str());
                 });
  const auto readPiece = [&]() -> std::string_view {
    try {
      return text.Read();
    } catch (const std::runtime_error& e) {
      Fail(e.what());
    }
  };

  // The header row, and from it the delimiter and the count columns.
  std::string head;
  std::string_view piece;
  std::vector<Record> records;
  {
    // Enough text to hold the first line.
    while ((piece = readPiece()).size() > 0) {
      head.append(piece);
      if (head.find('\n') != std::string::npos) break;
    }
    if (head.empty() || head == "\xEF\xBB\xBF") {
      Fail(inputName + " is empty: its first row must name the columns.");
    }
    std::string_view first = head;
    if (first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);
    if (!rules.delimiter) rules.delimiter = DetectDelimiter(first);
  }
  RecordReader reader(rules.delimiter);
  reader.Feed(head, records);
  bool ended = piece.empty();
  while (records.empty() && !ended) {
    piece = readPiece();
    ended = piece.empty();
    reader.Feed(piece, records);
  }
  if (ended) reader.Finish(records);
  if (records.empty()) {
    Fail(inputName + " is empty: its first row must name the columns.");
  }
  Layout layout;
  try {
    layout = FindCountColumns(records.front().fields);
  } catch (const FileError& e) {
    Fail(inputName + ": " + e.what());
  }
  records.erase(records.begin());

  // Where the rows go: a file appears whole or not at all.
  std::unique_ptr<OutputFile> file;
  std::unique_ptr<Workbook> book;
  if (!output.empty()) {
    try {
      file = std::make_unique<OutputFile>(output);
      if (workbook) book = std::make_unique<Workbook>(file->temporaryPath(), layout);
    } catch (const std::runtime_error& e) {
      Fail(e.what());
    }
  }
  std::FILE* out = file ? file->stream() : stdout;
  const auto write = [&](const std::string& text) {
    if (!text.empty() && std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
      Fail("cannot write " + (output.empty() ? std::string("standard output") : output) +
           ": " + std::strerror(errno));
    }
  };
  if (!book) write(HeaderLine(layout, format));

  Pipeline pipeline(4 * jobs + 4);
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < jobs; ++t) {
    threads.emplace_back([&] {
      while (Batch* batch = pipeline.TakeWork()) {
        batch->outcomes.reserve(batch->rows.size());
        for (const Record& row : batch->rows) {
          batch->outcomes.push_back(ComputeRow(row, layout, rules));
          batch->allComputed =
              batch->allComputed && batch->outcomes.back().sentence.empty();
          if (!book) {
            AppendRow(batch->text, row, layout, batch->outcomes.back(), format);
          }
        }
        pipeline.Done(batch);
      }
    });
  }
  std::atomic<std::int64_t> bytesDone{0};
  Progress progress(!quiet && isatty(STDERR_FILENO), totalBytes);
  bool allComputed = true;
  std::thread writer([&] {
    std::int64_t rows = 0;
    while (std::unique_ptr<Batch> batch = pipeline.TakeDone()) {
      if (book) {
        for (std::size_t r = 0; r < batch->rows.size(); ++r) {
          book->AddRow(batch->rows[r], batch->outcomes[r]);
        }
      } else {
        write(batch->text);
      }
      allComputed = allComputed && batch->allComputed;
      rows += static_cast<std::int64_t>(batch->rows.size());
      progress.Update(rows, bytesDone.load());
    }
  });

  auto batch = std::make_unique<Batch>();
  const auto flush = [&](bool always) {
    while (!records.empty()) {
      const std::size_t take = std::min(kRowsPerBatch - batch->rows.size(),
                                        records.size());
      std::move(records.begin(), records.begin() + take,
                std::back_inserter(batch->rows));
      records.erase(records.begin(), records.begin() + take);
      if (batch->rows.size() == kRowsPerBatch) {
        pipeline.Push(std::move(batch));
        batch = std::make_unique<Batch>();
      }
    }
    if (always && !batch->rows.empty()) {
      pipeline.Push(std::move(batch));
      batch = std::make_unique<Batch>();
    }
  };
  flush(false);
  while (!ended) {
    piece = readPiece();
    ended = piece.empty();
    bytesDone = bytesRead;
    if (ended) {
      reader.Finish(records);
    } else {
      reader.Feed(piece, records);
    }
    flush(ended);
  }
  flush(true);
  pipeline.Close();
  for (std::thread& t : threads) t.join();
  writer.join();
  progress.Clear();
  if (in != stdin) std::fclose(in);

  try {
    if (book) book->Close();
    if (file) {
      file->Commit();
    } else if (std::fflush(stdout) != 0) {
      Fail(std::string("cannot write standard output: ") + std::strerror(errno));
    }
  } catch (const std::runtime_error& e) {
    Fail(e.what());
  }
  return allComputed ? kAllComputed : kSomeNotComputed;
}
