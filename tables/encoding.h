// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The encodings a file of tables is read in. Spreadsheets save UTF-8 (often
// with a byte-order mark), but Excel's plain "CSV" on Windows is saved in the
// Windows code page, Windows-1252 in Western Europe and the Americas, where
// "Zürich" is not UTF-8. Whatever a file is in, the rows reach the reader as
// UTF-8, so that every output (CSV, JSON, a workbook) is valid text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quindle::tables {

enum class Encoding { kUtf8, kWindows1252, kLatin1 };

// The encoding of a name as given on the command line: utf-8, windows-1252
// or latin-1, letter case ignored (also utf8, cp1252, iso-8859-1).
std::optional<Encoding> EncodingOfName(std::string_view name);
// The name used in messages: "UTF-8", "Windows-1252", "Latin-1".
std::string_view NameOf(Encoding encoding);

// Whether `bytes` are well-formed UTF-8: no overlong forms, no surrogates,
// nothing past U+10FFFF, no sequence cut short.
bool IsUtf8(std::string_view bytes);
// `bytes` with every byte that is not part of well-formed UTF-8 replaced by
// U+FFFD, the replacement character.
std::string RepairedUtf8(std::string_view bytes);

// A file read in pieces, each returned as UTF-8: bounded memory whatever the
// file's length.
//
// With no encoding given, the encoding is found from the text: a file that
// starts with UTF-8's byte-order mark, or is all well-formed UTF-8, is read as
// UTF-8; any other is read as Windows-1252, and the note says so once (but
// UTF-16, found by its byte-order mark, is refused as such). A
// regular file is checked whole before its first piece is returned (it is
// read twice); a pipe cannot be read twice, so its first MiB decides, and a
// byte further on that is not UTF-8 is left to the row that holds it.
//
// In UTF-8 the bytes are passed on as they are: a row with bytes that are not
// UTF-8 is refused by the record reader, naming its line and written with
// U+FFFD in their place. The note says so once, for the whole file. The other
// encodings are converted with the C library's iconv.
class TextInput {
 public:
  using Note = std::function<void(const std::string&)>;

  // `name` names the file in notes ("standard input" for a pipe).
  TextInput(std::FILE* in, std::string name, std::optional<Encoding> encoding,
            Note note);
  ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  // The next piece of text, empty at the end of the file. The view holds
  // until the next call. Throws std::runtime_error, with a sentence naming
  // the file, when the file cannot be read.
  std::string_view Read();

  // The encoding the file is read in; found by the first Read when none was
  // given.
  Encoding encoding() const { return encoding_; }
  // The file's bytes read so far, for a progress line.
  std::int64_t bytesRead() const { return bytesRead_; }

  // The size of the pieces read, and of the start of a pipe that decides its
  // encoding.
  static constexpr std::size_t kPieceSize = std::size_t{1} << 20;

 private:
  std::string_view ReadBytes();
  void Decide();
  void RefuseUtf16(std::string_view start) const;
  bool WholeFileIsUtf8();
  void CheckUtf8(std::string_view bytes, bool atEnd);
  std::string_view Convert(std::string_view bytes);
  [[noreturn]] void ReadFailed() const;

  std::FILE* in_;
  std::string name_;
  std::optional<Encoding> given_;
  Encoding encoding_ = Encoding::kUtf8;
  Note note_;
  bool started_ = false;
  bool pipeDecided_ = false;  // the first MiB of a pipe chose UTF-8
  bool notedInvalid_ = false;
  std::vector<char> buffer_;
  std::string first_;      // a pipe's first piece, read to decide
  bool firstTaken_ = true;
  std::string unfinished_;  // a UTF-8 sequence that the last piece cut short
  std::string converted_;
  void* iconv_ = nullptr;  // iconv_t
  std::int64_t bytesRead_ = 0;
};

}  // namespace quindle::tables
