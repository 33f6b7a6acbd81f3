// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "sheets/encoding.h"

#include <iconv.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "calc/text.h"
#include "calc/utf8.h"

namespace quindle::tables {
namespace {

// Where well-formed UTF-8 stops.
struct Utf8Scan {
  std::size_t valid;  // the length of the well-formed start
  std::size_t bad;    // then the bytes of the ill-formed sequence (>= 1)
  bool cutShort;      // the text ends inside a sequence well-formed so far
};

Utf8Scan ScanUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // ASCII, most of any file, without a call.
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Sequence sequence = DecodeUtf8(bytes.substr(i));
    if (!sequence.valid()) return {i, sequence.length, sequence.cutShort};
    i += sequence.length;
  }
  return {i, 0, false};
}

// Whether text read in pieces is UTF-8 so far, given its next piece.
// `unfinished` carries a sequence that the end of a piece cut short to the
// next piece; at the end of the text there must be none.
bool Utf8SoFar(std::string& unfinished, std::string_view piece, bool atEnd) {
  std::string joined;
  if (!unfinished.empty()) {
    joined = unfinished + std::string(piece);
    piece = joined;
    unfinished.clear();
  }
  const Utf8Scan scan = ScanUtf8(piece);
  if (scan.bad == 0) return true;
  if (!scan.cutShort || atEnd) return false;
  unfinished = std::string(piece.substr(scan.valid));
  return true;
}

}  // namespace

std::optional<Encoding> EncodingOfName(std::string_view name) {
  // Compared as Python and iconv compare them: letter case, hyphens,
  // underscores and the like make no difference ("UTF8", "utf_8",
  // "ISO_8859-1:1987").
  std::string key;
  for (const char c : name) {
    if ((c >= '0' && c <= '9') || LowerLetter(c) != UpperLetter(c)) {
      key += LowerLetter(c);
    }
  }
  const auto among = [&key](std::initializer_list<std::string_view> names) {
    return !key.empty() &&
           std::find(names.begin(), names.end(), key) != names.end();
  };
  if (among({"utf8", "u8", "utf", "cp65001"})) return Encoding::kUtf8;
  if (among({"windows1252", "cp1252", "1252", "msansi", "xcp1252"})) {
    return Encoding::kWindows1252;
  }
  if (among({"latin1", "latin", "l1", "iso88591", "iso8859", "8859", "88591",
             "iso885911987", "isoir100", "cp819", "ibm819", "csisolatin1"})) {
    return Encoding::kLatin1;
  }
  return std::nullopt;
}

std::string_view NameOf(Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf8:
      return "UTF-8";
    case Encoding::kWindows1252:
      return "Windows-1252";
    case Encoding::kLatin1:
      return "Latin-1";
  }
  return "";
}

bool IsUtf8(std::string_view bytes) {
  return ScanUtf8(bytes).valid == bytes.size();
}

std::string RepairedUtf8(std::string_view bytes) {
  // One replacement character for each ill-formed sequence as far as it
  // went, as browsers decode: the page shows the same text.
  std::string out;
  while (!bytes.empty()) {
    const Utf8Scan scan = ScanUtf8(bytes);
    out += bytes.substr(0, scan.valid);
    if (scan.bad == 0) break;
    out += "\xEF\xBF\xBD";
    bytes.remove_prefix(scan.valid + scan.bad);
  }
  return out;
}

TextInput::TextInput(Source source, std::string path, std::string name,
                     std::optional<Encoding> encoding, Note note)
    : source_(std::move(source)),
      path_(std::move(path)),
      name_(std::move(name)),
      given_(encoding),
      note_(std::move(note)) {}

TextInput::~TextInput() {
  if (iconv_) iconv_close(static_cast<iconv_t>(iconv_));
}

void TextInput::RefuseUtf16(std::string_view start) const {
  // Excel's "Unicode Text" is UTF-16 with a byte-order mark: read as
  // Windows-1252 it would be a column name of odd characters and NULs.
  if (start.substr(0, 2) == "\xFF\xFE" || start.substr(0, 2) == "\xFE\xFF") {
    throw std::runtime_error(name_ +
                             " is UTF-16 text, which is not read: save it as "
                             "CSV in UTF-8, or as CSV.");
  }
}

bool TextInput::WholeFileIsUtf8() {
  // Through a stream of its own, so that the file is then read from the
  // start as it would be without the check.
  std::FILE* file = std::fopen(path_.c_str(), "rb");
  if (!file) {
    throw std::runtime_error("cannot read " + name_ + ": " +
                             std::strerror(errno));
  }
  std::vector<char> buffer(std::size_t{1} << 20);
  std::string unfinished;
  bool utf8 = true, first = true;
  for (;;) {
    const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
    if (n < buffer.size() && std::ferror(file)) {
      std::fclose(file);
      throw std::runtime_error("cannot read " + name_ + ": " +
                               std::strerror(errno));
    }
    const std::string_view piece(buffer.data(), n);
    if (first) {
      first = false;
      // A file that starts with the mark is UTF-8, whatever follows.
      if (piece.substr(0, 3) == kByteOrderMark) break;
      if (piece.substr(0, 2).size() == 2) {
        try {
          RefuseUtf16(piece);
        } catch (...) {
          std::fclose(file);
          throw;
        }
      }
    }
    if (!Utf8SoFar(unfinished, piece, n < buffer.size())) {
      utf8 = false;
      break;
    }
    if (n < buffer.size()) break;
  }
  std::fclose(file);
  return utf8;
}

void TextInput::Start() {
  started_ = true;
  if (given_) {
    encoding_ = *given_;
    decided_ = true;
    return;
  }
  struct stat status {};
  if (path_ != "-" && stat(path_.c_str(), &status) == 0 &&
      S_ISREG(status.st_mode)) {
    encoding_ = WholeFileIsUtf8() ? Encoding::kUtf8 : Encoding::kWindows1252;
    decided_ = true;
    if (encoding_ == Encoding::kWindows1252) {
      note_(name_ + " is not UTF-8; read as Windows-1252.");
    }
  }
}

std::string_view TextInput::Decide(std::string_view text, bool atEnd) {
  if (atStart_ && (text.size() >= 2 || atEnd)) {
    atStart_ = false;
    RefuseUtf16(text);
    if (text.substr(0, 3) == kByteOrderMark) {
      decided_ = true;
      return text;
    }
  }
  const auto ascii = std::find_if(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x80;
  });
  const std::size_t at = static_cast<std::size_t>(ascii - text.begin());
  if (at == text.size()) {
    decided_ = atEnd;
    return text;
  }
  const std::string_view rest = text.substr(at);
  const Utf8Scan scan = ScanUtf8(rest);
  if (scan.cutShort && scan.valid == 0 && !atEnd) {
    // Only the start of one character has arrived: wait for the rest of it.
    held_ = std::string(rest);
    return text.substr(0, at);
  }
  decided_ = true;
  if (scan.bad == 0 || (scan.cutShort && !atEnd)) {
    fromStart_ = true;
  } else {
    encoding_ = Encoding::kWindows1252;
    note_(name_ + " is not UTF-8; read as Windows-1252.");
  }
  return text;
}

std::string_view TextInput::Pass(std::string_view text, bool atEnd) {
  if (encoding_ != Encoding::kUtf8) return Convert(text);
  CheckUtf8(text, atEnd);
  return text;
}

std::string_view TextInput::Read() {
  if (!started_) Start();
  for (;;) {
    std::string_view text = source_();
    const bool atEnd = text.empty();
    if (decided_) return Pass(text, atEnd);
    if (!held_.empty()) {
      joined_ = held_ + std::string(text);
      held_.clear();
      text = joined_;
    }
    if (atStart_ && !atEnd &&
        (text.size() < 2 || (text.size() < kByteOrderMark.size() &&
                             kByteOrderMark.substr(0, text.size()) == text))) {
      // Too little to tell a UTF-16 mark from text, or UTF-8's mark from
      // Windows-1252's letters: the mark may come in more than one read.
      held_ = std::string(text);
      continue;
    }
    const std::string_view ready = Decide(text, atEnd);
    if (!decided_) {
      if (ready.empty() && !atEnd) continue;
      return ready;
    }
    return Pass(ready, atEnd);
  }
}

void TextInput::CheckUtf8(std::string_view bytes, bool atEnd) {
  if (notedInvalid_ || Utf8SoFar(unfinished_, bytes, atEnd)) return;
  notedInvalid_ = true;
  note_(name_ + " holds bytes that are not UTF-8: the rows that hold them " +
        "are not computed, and their error names them." +
        (fromStart_ ? " Its start is UTF-8, so it is read as UTF-8; give "
                      "--encoding windows-1252 to read it all in that "
                      "encoding."
                    : ""));
}

std::string_view TextInput::Convert(std::string_view bytes) {
  if (!iconv_) {
    const char* from =
        encoding_ == Encoding::kWindows1252 ? "WINDOWS-1252" : "ISO-8859-1";
    const iconv_t cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("cannot read " + name_ + " as " +
                               std::string(NameOf(encoding_)) + ": " +
                               std::strerror(errno));
    }
    iconv_ = cd;
  }
  // One byte becomes at most three in UTF-8 (the euro sign).
  converted_.resize(bytes.size() * 3);
  char* in = const_cast<char*>(bytes.data());
  std::size_t inLeft = bytes.size();
  char* out = converted_.data();
  std::size_t outLeft = converted_.size();
  while (inLeft > 0) {
    if (iconv(static_cast<iconv_t>(iconv_), &in, &inLeft, &out, &outLeft) !=
        static_cast<std::size_t>(-1)) {
      continue;
    }
    if (errno != EILSEQ) {
      throw std::runtime_error("cannot read " + name_ + " as " +
                               std::string(NameOf(encoding_)) + ": " +
                               std::strerror(errno));
    }
    // The five bytes Windows-1252 leaves undefined (81, 8D, 8F, 90, 9D) read
    // as the control characters of the same numbers, as browsers read them.
    const auto b = static_cast<unsigned char>(*in);
    *out++ = static_cast<char>(0xC0 | (b >> 6));
    *out++ = static_cast<char>(0x80 | (b & 0x3F));
    outLeft -= 2;
    ++in;
    --inLeft;
  }
  converted_.resize(static_cast<std::size_t>(out - converted_.data()));
  return converted_;
}

}  // namespace quindle::tables
