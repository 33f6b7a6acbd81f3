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
#include "tables/openalex.h"
#include "tables/output_file.h"
#include "tables/records.h"
#include "tables/table_file.h"
#include "tables/workbook.h"

namespace {

using namespace quindle::tables;

constexpr const char* kProgram = "quindle-tables";

// Exit statuses scripts can rely on.
constexpr int kAllComputed = 0;
constexpr int kSomeNotComputed = 1;
constexpr int kCannotCarryOut = 2;

// Ends the program for a call that cannot be carried out, from any thread,
// without leaving a partial output file behind.
[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
  std::fflush(stderr);
  RemoveUncommittedOutput();
  std::_Exit(kCannotCarryOut);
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

// An input file read in pieces of whatever has arrived, up to a buffer's
// worth: rows from a pipe are computed as they come, not when a buffer is
// full. The pieces are UTF-8 whatever the file's encoding.
class Input {
 public:
  Input(const std::string& path, std::optional<Encoding> encoding)
      : text_([this] { return ReadBytes(); }, path,
              path == "-" ? name_ : path, encoding,
              [](const std::string& note) {
                std::fprintf(stderr, "%s: %s\n", kProgram, note.c_str());
              }) {
    if (path != "-") {
      name_ = path;
      fd_ = open(path.c_str(), O_RDONLY);
      if (fd_ < 0) Fail("cannot read " + path + ": " + std::strerror(errno));
    }
    struct stat status {};
    if (fstat(fd_, &status) == 0) {
      if (S_ISDIR(status.st_mode)) {
        Fail("cannot read " + name_ + ": it is a folder.");
      }
      if (S_ISREG(status.st_mode)) size_ = status.st_size;
    }
  }
  ~Input() {
    if (fd_ != 0) close(fd_);
  }
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The next piece; empty at the end.
  std::string_view Read() {
    try {
      return text_.Read();
    } catch (const std::runtime_error& e) {
      Fail(e.what());
    }
  }

  const std::string& name() const { return name_; }
  std::int64_t size() const { return size_; }  // 0 when not known
  std::int64_t done() const { return done_; }

 private:
  std::string_view ReadBytes() {
    ssize_t n;
    do {
      n = read(fd_, buffer_.data(), buffer_.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) Fail("cannot read " + name_ + ": " + std::strerror(errno));
    done_ += n;
    return {buffer_.data(), static_cast<std::size_t>(n)};
  }

  int fd_ = 0;
  std::string name_ = "standard input";
  std::int64_t size_ = 0, done_ = 0;
  std::vector<char> buffer_ = std::vector<char>(1 << 20);
  TextInput text_;
};

// Reads a delimited file row by row: the header row first, from which the
// delimiter is found unless one is given.
class RowSource {
 public:
  RowSource(Input& input, char delimiter) : input_(input) {
    // Enough text to hold the first line.
    std::string head;
    std::string_view piece;
    while (!(piece = input_.Read()).empty()) {
      head.append(piece);
      if (head.find('\n') != std::string::npos) break;
    }
    ended_ = piece.empty();
    std::string_view first = head;
    if (first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);
    reader_.emplace(delimiter ? delimiter : DetectDelimiter(first));
    reader_->Feed(head, rows_);
    while (rows_.empty() && More()) {
    }
    if (rows_.empty()) {
      Fail(input_.name() + " is empty: its first row must name the columns.");
    }
    header_ = std::move(rows_.front().fields);
    rows_.erase(rows_.begin());
  }

  const std::vector<std::string>& header() const { return header_; }

  // Moves the rows read so far into `rows`; false at the end of the input.
  bool Next(std::vector<Record>& rows) {
    if (rows_.empty()) More();
    const bool any = !rows_.empty();
    std::move(rows_.begin(), rows_.end(), std::back_inserter(rows));
    rows_.clear();
    return any || !ended_;
  }

 private:
  // Reads one more piece; false when there was none.
  bool More() {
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

  Input& input_;
  std::optional<RecordReader> reader_;
  std::vector<Record> rows_;
  std::vector<std::string> header_;
  bool ended_ = false;
};

// Where the rows go: standard output, a file, or a workbook in a file.
struct Output {
  std::string name = "standard output";
  Format format = Format::kCsv;
  std::unique_ptr<OutputFile> file;
  std::unique_ptr<Workbook> book;

  void Write(const std::string& text) {
    std::FILE* stream = file ? file->stream() : stdout;
    if (!text.empty() &&
        std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
      Fail("cannot write " + name + ": " + std::strerror(errno));
    }
  }
  void Finish() {
    try {
      if (book) book->Close();
      if (file) {
        file->Commit();
      } else if (std::fflush(stdout) != 0) {
        Fail("cannot write standard output: " +
             std::string(std::strerror(errno)));
      }
    } catch (const std::runtime_error& e) {
      Fail(e.what());
    }
  }
};

// Computes every row that `next` gives on `jobs` threads and writes them in
// their order; returns whether every row was computed.
bool ComputeAndWrite(const Layout& layout, const ReadingRules& rules,
                     Output& output, unsigned jobs,
                     const std::function<bool(std::vector<Record>&)>& next,
                     Progress& progress,
                     const std::function<std::int64_t()>& bytesDone) {
  if (!output.book) output.Write(HeaderLine(layout, output.format));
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
          if (!output.book) {
            AppendRow(batch->text, row, layout, batch->outcomes.back(),
                      output.format);
          }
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
      if (output.book) {
        for (std::size_t r = 0; r < batch->rows.size(); ++r) {
          output.book->AddRow(batch->rows[r], batch->outcomes[r]);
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
  bool more = true;
  while (more) {
    more = next(rows);
    bytes = bytesDone();
    // Whole batches while more rows come, and the rest at the end.
    std::size_t at = 0;
    while (rows.size() - at >= kRowsPerBatch || (!more && at < rows.size())) {
      auto batch = std::make_unique<Batch>();
      const std::size_t take = std::min(kRowsPerBatch, rows.size() - at);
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

// Says what was left out of the tables, each on a line of its own while
// there are few, then how many in all.
class ProblemReport {
 public:
  void operator()(const std::string& where, const std::string& why) {
    if (++count_ <= kShown) {
      std::fprintf(stderr, "%s: %s: %s; left out, counted as unplaced.\n",
                   kProgram, where.c_str(), why.c_str());
    }
  }
  ~ProblemReport() {
    if (count_ > kShown) {
      std::fprintf(stderr, "%s: %lld records left out in all.\n", kProgram,
                   static_cast<long long>(count_));
    }
  }
  std::int64_t count() const { return count_; }

 private:
  static constexpr std::int64_t kShown = 100;
  std::int64_t count_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Computes T(uig), I and R, in millibits, for every table of a file, one "
      "table a row.\nThe header row names the eight count columns UI, UG, IG, "
      "UIG, U, I, G and other;\nevery other column is a label, written back "
      "unchanged. With --records or --openalex,\nthe tables are counted from "
      "papers first.",
      kProgram};
  std::string input = "-";
  std::string output;
  std::string formatName;
  std::string delimiterName;
  bool decimalComma = false;
  std::string encodingName;
  bool quiet = false;
  bool records = false;
  std::optional<std::string> typesColumn;
  std::vector<std::string> mappings;
  std::vector<std::string> by;
  std::vector<std::string> openalex;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  app.add_option("FILE", input,
                 "File of tables (or of papers, with --records), comma, "
                 "semicolon or tab separated (- or none: standard input)")
      ->type_name("FILE");
  app.add_option("-o,--output", output,
                 "Write to this file: CSV, or TSV for .tsv, JSON Lines for "
                 ".jsonl, an Excel workbook for .xlsx")
      ->type_name("OUT");
  app.add_option("--format", formatName,
                 "Format on standard output: csv (the default), tsv or jsonl")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"csv", "tsv", "jsonl"}));
  app.add_option("--delimiter", delimiterName,
                 "Field separator of FILE: , ; or tab (default: found from "
                 "the header row)")
      ->type_name("SEP")
      ->check(CLI::Validator(
          [](std::string& value) {
            return value == "," || value == ";" || value == "tab" ||
                           value == "\t"
                       ? std::string()
                       : "the separator is , ; or tab, not " + value;
          },
          ""));
  app.add_option("--encoding", encodingName,
                 "Encoding of FILE: utf-8, windows-1252 or latin-1 (default: "
                 "UTF-8, or Windows-1252 for a file that is not UTF-8)")
      ->check(CLI::IsMember({"utf-8", "windows-1252", "latin-1"},
                            CLI::ignore_case));
  app.add_flag("--decimal-comma", decimalComma,
               "Counts are written with a comma as the decimal point");
  auto* recordsFlag = app.add_flag(
      "--records", records,
      "FILE holds papers, one a row: count them into tables first");
  auto* typesOption =
      app.add_option("--types", typesColumn,
                     "With --records: the column listing each paper's "
                     "institution types, separated by ; or | (default: flag "
                     "columns U, I and G)")
          ->type_name("COLUMN");
  app.add_option("--map", mappings,
                     "An institution type and its actor, TYPE=U|I|G|none "
                     "(repeatable; default: education=U, company=I, "
                     "government=G, every other type none)")
          ->type_name("TYPE=ACTOR")
          ->allow_extra_args(false);
  app.add_option("--by", by,
                     "Group papers into tables by these columns (with "
                     "--openalex: publication_year, the default, country or "
                     "type)")
          ->type_name("COLUMN[,COLUMN...]")
          ->delimiter(',')
          ->allow_extra_args(false);
  app.add_option("--openalex", openalex,
                     "Count OpenAlex works from these files (JSON Lines or "
                     "API responses, plain or .gz) into tables")
          ->type_name("FILE...")
          ->excludes(recordsFlag);
  typesOption->needs(recordsFlag);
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
  const bool counting = records || !openalex.empty();
  if (!counting && (!mappings.empty() || !by.empty())) {
    Fail(std::string(!by.empty() ? "--by" : "--map") +
         " groups or maps papers: use it with --records or --openalex.");
  }
  if (records && !typesColumn && !mappings.empty()) {
    Fail("--map maps institution types: with --records, name the column of "
         "types with --types.");
  }
  if (!openalex.empty() && input != "-") {
    Fail("with --openalex, name the files of works after it, not apart: " +
         input);
  }

  // The output's format and where it goes.
  Output out;
  if (!output.empty()) {
    if (!formatName.empty()) {
      Fail("--format is for standard output; the name given with -o decides "
           "the format of a file.");
    }
    out.name = output;
    if (EndsWith(output, ".tsv")) out.format = Format::kTsv;
    if (EndsWith(output, ".jsonl")) out.format = Format::kJsonLines;
  } else if (!formatName.empty()) {
    out.format = *FormatOfName(formatName);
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
  ActorMap map = DefaultActorMap();
  try {
    for (const std::string& mapping : mappings) AddMapping(map, mapping);
  } catch (const FileError& e) {
    Fail(e.what());
  }

  Progress progress(!quiet && isatty(STDERR_FILENO), 0);
  const auto openOutput = [&](const Layout& layout) {
    if (output.empty()) return;
    try {
      out.file = std::make_unique<OutputFile>(output);
      if (EndsWith(output, ".xlsx")) {
        out.book = std::make_unique<Workbook>(out.file->temporaryPath(), layout);
      }
    } catch (const std::runtime_error& e) {
      Fail(e.what());
    }
  };

  if (counting) {
    // The papers are counted first, group by group; then each group's table
    // is computed like a row of a file of tables.
    ProblemReport report;
    std::unique_ptr<Tally> tally;
    if (!openalex.empty()) {
      WorkRules workRules;
      workRules.map = map;
      if (!by.empty()) {
        workRules.by.clear();
        try {
          for (const std::string& name : by) {
            workRules.by.push_back(WorkGroupNamed(name));
          }
        } catch (const FileError& e) {
          Fail(e.what());
        }
      }
      std::vector<std::string> names;
      for (const WorkGroup group : workRules.by) {
        names.push_back(group == WorkGroup::kPublicationYear ? "publication_year"
                        : group == WorkGroup::kCountry       ? "country"
                                                             : "type");
      }
      tally = std::make_unique<Tally>(std::move(names));
      for (const std::string& path : openalex) {
        try {
          CountWorks(path, workRules, *tally, std::ref(report));
        } catch (const FileError& e) {
          Fail(e.what());
        }
      }
    } else {
      Input in(input, EncodingOfName(encodingName));
      RowSource source(in, rules.delimiter);
      std::optional<PaperColumns> columns;
      try {
        columns.emplace(source.header(), typesColumn, by);
        tally = std::make_unique<Tally>(by);
      } catch (const FileError& e) {
        Fail(in.name() + ": " + e.what());
      }
      std::vector<Record> papers;
      std::string problem;
      while (source.Next(papers)) {
        for (const Record& paper : papers) {
          problem.clear();
          const std::optional<unsigned> actors =
              columns->Actors(paper, map, problem);
          if (!problem.empty()) {
            report(in.name() + ":" + std::to_string(paper.line), problem);
          }
          tally->Add(columns->Group(paper), actors);
        }
        papers.clear();
      }
    }
    const Layout layout = tally->RowLayout();
    std::vector<Record> rows = tally->Rows();
    openOutput(layout);
    bool given = false;
    const bool allComputed = ComputeAndWrite(
        layout, ReadingRules{}, out, jobs,
        [&](std::vector<Record>& next) {
          if (given) return false;
          given = true;
          next = std::move(rows);
          return false;
        },
        progress, [] { return std::int64_t{0}; });
    out.Finish();
    return allComputed && report.count() == 0 ? kAllComputed
                                              : kSomeNotComputed;
  }

  Input in(input, EncodingOfName(encodingName));
  RowSource source(in, rules.delimiter);
  Layout layout;
  try {
    layout = FindCountColumns(source.header());
  } catch (const FileError& e) {
    Fail(in.name() + ": " + e.what());
  }
  openOutput(layout);
  progress = Progress(!quiet && isatty(STDERR_FILENO), in.size());
  const bool allComputed = ComputeAndWrite(
      layout, rules, out, jobs,
      [&](std::vector<Record>& rows) { return source.Next(rows); }, progress,
      [&] { return in.done(); });
  out.Finish();
  return allComputed ? kAllComputed : kSomeNotComputed;
}
