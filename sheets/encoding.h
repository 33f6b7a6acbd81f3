// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The encodings a file of tables is read in. Spreadsheets save UTF-8 (often
// with a byte-order mark), but Excel's plain "CSV" on Windows is saved in the
// Windows code page, Windows-1252 in Western Europe and the Americas, where
// "Zürich" is not UTF-8. Whatever a file is in, the rows reach the reader as
// UTF-8, so that every output (CSV, JSON, a workbook) is valid text.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quindle::tables {

enum class Encoding { kUtf8, kWindows1252, kLatin1 };

// The encoding of a name as given on the command line: utf-8, windows-1252
// or latin-1, or any spelling of them that Python or iconv takes (utf8,
// cp1252, ISO_8859-1, l1...), letter case and punctuation ignored.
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
// file's length, and rows from a pipe passed on as they arrive.
//
// With no encoding given, the encoding is found from the text: a file that
// starts with UTF-8's byte-order mark, or is all well-formed UTF-8, is read as
// UTF-8; any other is read as Windows-1252, and the note says so once (but
// UTF-16, found by its byte-order mark, is refused as such). A regular file
// is checked whole before its first piece is returned: it is read twice. A
// pipe cannot be read twice: up to its first byte that is not ASCII (which
// reads the same in both) its text is passed on as it comes, and the text
// that has arrived from there decides. A byte further on that is not UTF-8 is
// then left to the row that holds it.
//
// In UTF-8 the bytes are passed on as they are: a row with bytes that are not
// UTF-8 is refused by the record reader, naming its line, and written with
// U+FFFD in their place. The note says so once, for the whole file. The other
// encodings are converted with the C library's iconv.
class TextInput {
 public:
  // The file's next piece of bytes as they arrive; empty at the end.
  using Source = std::function<std::string_view()>;
  using Note = std::function<void(const std::string&)>;

  // `path` is the file's path, to be checked whole when it is a regular
  // file, or "-" for standard input; `name` names it in notes and errors.
  TextInput(Source source, std::string path, std::string name,
            std::optional<Encoding> encoding, Note note);
  ~TextInput();
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;

  // The next piece of text, empty at the end of the file. The view holds
  // until the next call. Throws std::runtime_error, with a sentence naming
  // the file, when the file cannot be read or is UTF-16.
  std::string_view Read();

  // The encoding the file is read in, once it is found.
  Encoding encoding() const { return encoding_; }

 private:
  void Start();
  bool WholeFileIsUtf8();
  std::string_view Decide(std::string_view text, bool atEnd);
  std::string_view Pass(std::string_view text, bool atEnd);
  void CheckUtf8(std::string_view bytes, bool atEnd);
  std::string_view Convert(std::string_view bytes);
  void RefuseUtf16(std::string_view start) const;

  Source source_;
  std::string path_, name_;
  std::optional<Encoding> given_;
  Encoding encoding_ = Encoding::kUtf8;
  Note note_;
  bool started_ = false;
  bool decided_ = false;
  bool atStart_ = true;
  bool fromStart_ = false;  // a pipe's start chose UTF-8
  bool notedInvalid_ = false;
  std::string held_;  // the start of a character, until it is whole
  std::string joined_;
  std::string unfinished_;  // a UTF-8 sequence that the last piece cut short
  std::string converted_;
  void* iconv_ = nullptr;  // iconv_t
};

}  // namespace quindle::tables
