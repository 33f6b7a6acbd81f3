// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "papers/json_stream.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "calc/utf8.h"
#include "sheets/table_file.h"

namespace quindle::tables {
namespace {

// A document longer than this is taken for text that never closes.
constexpr std::size_t kLongestDocument = std::size_t{1} << 30;

struct GzClose {
  void operator()(gzFile f) const { gzclose(f); }
};

// The text of a file, plain or gzip, read in large pieces: the bytes not yet
// consumed lie at data(), followed by room that the parser may read as
// padding.
class Source {
 public:
  Source(const std::string& path, const JsonSink& sink)
      : path_(path), sink_(sink) {
    // gzip's reader passes plain text through, so both read alike.
    file_.reset(path == "-" ? gzdopen(dup(0), "rb")
                            : gzopen(path.c_str(), "rb"));
    if (!file_) {
      throw FileError("cannot read " + path + ": " + std::strerror(errno));
    }
    gzbuffer(file_.get(), 1 << 18);
    buffer_.resize(kPiece + simdjson::SIMDJSON_PADDING);
  }

  const char* data() const { return buffer_.data() + begin_; }
  std::size_t size() const { return end_ - begin_; }
  void Consume(std::size_t n) { begin_ += n; }

  // Reads more text after what is unread; false at the end of the file.
  bool Fill() {
    if (ended_) return false;
    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (buffer_.size() - end_ < kPiece / 2 + simdjson::SIMDJSON_PADDING) {
      buffer_.resize(buffer_.size() * 2);
    }
    const int n = gzread(
        file_.get(), buffer_.data() + end_,
        static_cast<unsigned>(std::min<std::size_t>(
            buffer_.size() - end_ - simdjson::SIMDJSON_PADDING, kPiece)));
    if (sink_.progress) {
      // A pipe has no offset: its text read stands for it.
      std::int64_t offset = gzoffset(file_.get());
      if (offset < 0) offset = gztell(file_.get());
      sink_.progress(std::max<std::int64_t>(offset - offset_, 0));
      offset_ = std::max(offset_, offset);
    }
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return true;
    }
    ended_ = true;
    int code = Z_OK;
    const char* message = gzerror(file_.get(), &code);
    if (code == Z_ERRNO) {
      throw FileError("cannot read " + path_ + ": " + std::strerror(errno));
    }
    if (code == Z_BUF_ERROR) {
      cutShort = "its gzip stream is cut short (an interrupted download?)";
    } else if (code != Z_OK) {
      cutShort = std::string("its gzip stream is damaged (") + message + ")";
    }
    return false;
  }

  // Makes at least `n` bytes unread where the file has them.
  bool Have(std::size_t n) {
    while (size() < n) {
      if (!Fill()) return false;
    }
    return true;
  }

  std::string cutShort;

 private:
  static constexpr std::size_t kPiece = 4 << 20;
  std::string path_;
  const JsonSink& sink_;
  std::unique_ptr<gzFile_s, GzClose> file_;
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  std::int64_t offset_ = 0;
  bool ended_ = false;
};

// Up to 40 characters of `text`, quoted, with what cannot be seen spelled
// out.
std::string Quote(const char* text, std::size_t length) {
  std::string quoted = "\"";
  for (std::size_t k = 0; k < std::min<std::size_t>(length, 40); ++k) {
    const auto c = static_cast<unsigned char>(text[k]);
    if (c < 0x20 || c >= 0x7f || c == '\\') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      quoted += c == '\\' ? std::string("\\\\")
                          : std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
    } else {
      quoted += static_cast<char>(c);
    }
  }
  return quoted + (length > 40 ? "...\"" : "\"");
}

class Reader {
 public:
  Reader(const std::string& path, const JsonSink& sink)
      : sink_(sink), source_(path, sink) {}

  JsonFileRead Read() {
    const std::size_t mark = kByteOrderMark.size();
    if (source_.Have(mark) &&
        std::memcmp(source_.data(), kByteOrderMark.data(), mark) == 0)
      source_.Consume(mark);
    while (source_.Have(1)) {
      const char c = *source_.data();
      if (c == '\n') {
        ++line_;
        source_.Consume(1);
      } else if (c == ' ' || c == '\t' || c == '\r') {
        source_.Consume(1);
      } else if (array_ && c == ',') {
        source_.Consume(1);
      } else if (array_ && c == ']') {
        array_ = false;
        source_.Consume(1);
      } else if (!array_ && c == '[') {
        array_ = true;
        arrayLine_ = line_;
        source_.Consume(1);
      } else if (c == '{' || c == '[') {
        Document();
      } else {
        NotADocument();
      }
    }
    if (array_) {
      Problem(arrayLine_, "the array that starts here is never closed" +
                              Cut(", as the file is cut short"));
    }
    if (!source_.cutShort.empty()) result_.cutShort = source_.cutShort;
    return result_;
  }

 private:
  enum class End { kClosed, kLineBreaks, kNeverClosed, kTooLong };
  struct Scan {
    End end;
    std::size_t length;  // up to the end, or to where it breaks off
    std::int64_t lines;  // line breaks within
  };

  std::string Cut(const std::string& said) const {
    return source_.cutShort.empty() ? std::string() : said;
  }

  void Problem(std::int64_t line, const std::string& why) {
    ++result_.problems;
    sink_.problem(line, why);
  }

  bool Parse(std::size_t length, std::int64_t line) {
    simdjson::dom::element element;
    if (parser_.parse(source_.data(), length, false).get(element) !=
        simdjson::SUCCESS) {
      return false;
    }
    ++result_.documents;
    sink_.document(element, line);
    return true;
  }

  // A document starts here.
  void Document() {
    // Most files hold one document a line: the line is tried whole first.
    if (!array_) {
      const char* lineEnd;
      while ((lineEnd = static_cast<const char*>(std::memchr(
                  source_.data(), '\n', source_.size()))) == nullptr &&
             source_.size() < kLongestDocument && source_.Fill()) {
      }
      const std::size_t length =
          lineEnd ? static_cast<std::size_t>(lineEnd - source_.data())
                  : source_.size();
      if (Parse(length, line_)) {
        source_.Consume(length);
        return;
      }
    }
    const Scan scan = ScanDocument();
    if (scan.end == End::kClosed) {
      simdjson::dom::element element;
      const simdjson::error_code error =
          parser_.parse(source_.data(), scan.length, false).get(element);
      if (error == simdjson::SUCCESS) {
        ++result_.documents;
        sink_.document(element, line_);
      } else {
        Problem(line_, std::string("it is not valid JSON (") +
                           simdjson::error_message(error) + ")");
      }
      source_.Consume(scan.length);
      line_ += scan.lines;
      return;
    }
    std::string why;
    const std::int64_t at = line_ + scan.lines;
    switch (scan.end) {
      case End::kLineBreaks:
        why = scan.lines == 0
                  ? std::string("the line ends before its document closes")
                  : "the document starting here breaks off at line " +
                        std::to_string(at);
        break;
      case End::kNeverClosed:
        why = "the document starting here is never closed" +
              Cut(": the file is cut short");
        break;
      default:
        why = "the document starting here runs on for more than 1 GB";
        break;
    }
    Resynchronise(why);
  }

  // Finds the end of the document that starts here, by its brackets.
  Scan ScanDocument() {
    std::size_t k = 0;
    int depth = 0;
    bool string = false, escaped = false;
    std::int64_t lines = 0;
    while (true) {
      if (k == source_.size() && !source_.Fill()) {
        return {End::kNeverClosed, k, lines};
      }
      if (k >= kLongestDocument) return {End::kTooLong, k, lines};
      const char c = source_.data()[k];
      if (string) {
        if (escaped) {
          escaped = false;
        } else if (c == '\\') {
          escaped = true;
        } else if (c == '"') {
          string = false;
        } else if (c == '\n') {
          // JSON's strings hold no line break: the line is cut.
          return {End::kLineBreaks, k, lines};
        }
      } else if (c == '"') {
        string = true;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return {End::kClosed, k + 1, lines};
      } else if (c == '\n') {
        ++lines;
        // A first line that is still open, followed by a line that starts
        // a document, is a line cut short: a document laid out over many
        // lines opens on its first line and goes on indented, or with a
        // key.
        if (lines == 1 && source_.Have(k + 2)) {
          const char next = source_.data()[k + 1];
          std::size_t shown = k;
          while (shown > 0 && (source_.data()[shown - 1] == '\r' ||
                               source_.data()[shown - 1] == ' '))
            --shown;
          if ((next == '{' || next == '[') && shown > 1) {
            return {End::kLineBreaks, k, 0};
          }
        }
      }
      ++k;
    }
  }

  // Passes over a broken document: up to the next line that starts with a
  // document at its very beginning, or to the end of the file. A broken
  // element of an array ends the array.
  void Resynchronise(const std::string& why) {
    const std::int64_t first = line_;
    bool ended = false, afterBreak = false;
    while (true) {
      const char* lineEnd = static_cast<const char*>(
          std::memchr(source_.data(), '\n', source_.size()));
      if (!lineEnd) {
        afterBreak = afterBreak && source_.size() == 0;
        source_.Consume(source_.size());
        if (source_.Fill()) continue;
        ended = true;
        break;
      }
      source_.Consume(static_cast<std::size_t>(lineEnd - source_.data()) + 1);
      ++line_;
      afterBreak = true;
      if (source_.Have(1) &&
          (*source_.data() == '{' || *source_.data() == '[')) {
        break;
      }
    }
    const std::int64_t last = ended ? line_ - (afterBreak ? 1 : 0) : line_ - 1;
    std::string said = why;
    if (last > first) {
      said += "; lines " + std::to_string(first) + " to " +
              std::to_string(last) + " are passed over";
    }
    if (array_) {
      said += ", and with them the rest of the array that starts on line " +
              std::to_string(arrayLine_);
      array_ = false;
    }
    Problem(first, said);
  }

  // Text here is no document: it is named and its line passed over, or in
  // an array, the element.
  void NotADocument() {
    std::size_t k = 0;
    while (true) {
      if (k == source_.size() && !source_.Fill()) break;
      const char c = source_.data()[k];
      if (c == '\n' || (array_ && (c == ',' || c == ']'))) break;
      if (k >= 4096) {
        // A long line of such text: named by its start, the rest dropped
        // as it is read.
        Problem(line_, Quote(source_.data(), k) + " is not a JSON document");
        while (true) {
          const char* lineEnd = static_cast<const char*>(
              std::memchr(source_.data(), '\n', source_.size()));
          if (lineEnd) {
            source_.Consume(static_cast<std::size_t>(lineEnd - source_.data()));
            return;
          }
          source_.Consume(source_.size());
          if (!source_.Fill()) return;
        }
      }
      ++k;
    }
    std::size_t shown = k;
    while (shown > 0 && (source_.data()[shown - 1] == '\r' ||
                         source_.data()[shown - 1] == ' '))
      --shown;
    Problem(line_, Quote(source_.data(), shown) +
                       (array_ ? " is an element of the array that is not a "
                                 "JSON object"
                               : " is not a JSON document"));
    source_.Consume(k);
  }

  const JsonSink& sink_;
  Source source_;
  simdjson::dom::parser parser_;
  JsonFileRead result_;
  std::int64_t line_ = 1;
  bool array_ = false;
  std::int64_t arrayLine_ = 0;
};

}  // namespace

JsonFileRead ReadJsonDocuments(const std::string& path, const JsonSink& sink) {
  return Reader(path, sink).Read();
}

}  // namespace quindle::tables
