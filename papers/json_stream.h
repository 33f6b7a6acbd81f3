// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The JSON documents of a file, whatever its shape: JSON Lines, documents
// one after another separated by white space however each is laid out (one
// a line, pretty-printed over many), a bare array whose elements are the
// documents, or a mix of these; plain or gzip (found from the content, not
// the name), with or without a UTF-8 byte-order mark. Text that is not a
// document is named with its line and passed over: a broken line never hides
// the lines after it. Memory stays bounded by the largest document.
#pragma once

#include <simdjson.h>

#include <cstdint>
#include <functional>
#include <string>

namespace quindle::tables {

// What reading one file came to.
struct JsonFileRead {
  std::int64_t documents = 0;  // documents handed on
  std::int64_t problems = 0;   // pieces of text named as not documents
  // Set when the gzip stream ends early or is damaged: what came before
  // was read, the rest is lost.
  std::string cutShort;
};

struct JsonSink {
  // A document and the line it starts on.
  std::function<void(simdjson::dom::element, std::int64_t line)> document;
  // Text that is not a document: the line it starts on and why.
  std::function<void(std::int64_t line, const std::string& why)> problem;
  // Bytes of the file itself (compressed, for gzip; the text, from a pipe)
  // read since the last call, called after each piece is read; may be empty.
  std::function<void(std::int64_t bytes)> progress;
};

// Reads every document of the file at `path` ("-" for standard input).
// Throws FileError when it cannot be opened or read.
JsonFileRead ReadJsonDocuments(const std::string& path, const JsonSink& sink);

}  // namespace quindle::tables
