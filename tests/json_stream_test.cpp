// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "papers/json_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quindle::tables {
namespace {

// What a file's documents came to: "a@1" for a document whose "a" key starts
// on line 1, "!3" for text named on line 3.
struct Seen {
  // Callback results in the order the reader made them, so a case checks both which documents came
  // through and where problems fall between them.
  std::vector<std::string> events;
  // The reader's own summary of the file; the cut-short test reads its cutShort text.
  JsonFileRead read;
};

// Writes the text to a temporary file, plain or gzip-compressed, reads it back through
// ReadJsonDocuments with a sink that records each callback as one event string, and removes the
// file before returning.
Seen ReadText(const std::string& text, bool gzip = false) {
  // The process id keeps parallel test processes apart; every call within one process reuses this
  // same path, overwriting the last file.
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("quindle-json-stream-" + std::to_string(::getpid())))
          .string();
  if (gzip) {
    gzFile file = gzopen(path.c_str(), "wb");
    gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
    gzclose(file);
  } else {
    std::ofstream(path, std::ios::binary) << text;
  }
  Seen seen;
  JsonSink sink;
  sink.document = [&](simdjson::dom::element e, std::int64_t line) {
    std::string_view name = "?";
    simdjson::dom::object object;
    if (e.get_object().get(object) == simdjson::SUCCESS) {
      for (const auto field : object) {
        name = field.key;
        break;
      }
    } else if (e.is_array()) {
      name = "[]";
    }
    std::string event(name);
    event.append("@").append(std::to_string(line));
    seen.events.push_back(event);
  };
  // The message itself is not compared: only the line the problem is reported on, written as "!"
  // and the line.
  sink.problem = [&](std::int64_t line, const std::string&) {
    std::string event = std::to_string(line);
    event.insert(event.begin(), '!');
    seen.events.push_back(event);
  };
  seen.read = ReadJsonDocuments(path, sink);
  std::filesystem::remove(path);
  return seen;
}

using Events = std::vector<std::string>;

TEST(JsonStream, ReadsEveryShapeAndNamesWhatIsNoDocument) {
  const struct {
    const char* name;
    std::string text;
    Events expected;
  } cases[] = {
      {"JSON Lines, CRLF and blank lines",
       "{\"a\":1}\r\n\n{\"b\":2}\n",
       {"a@1", "b@3"}},
      {"a byte-order mark", "\xEF\xBB\xBF{\"a\":1}\n{\"b\":2}", {"a@1", "b@2"}},
      {"pretty documents one after another",
       "{\n  \"a\": [\n    1\n  ]\n}\n{\n  \"b\": {}\n}\n",
       {"a@1", "b@6"}},
      {"two documents on a line",
       "{\"a\":1} {\"b\":2}\n{\"c\":3}",
       {"a@1", "b@1", "c@2"}},
      {"a bare array, compact", "[{\"a\":1},{\"b\":2}]", {"a@1", "b@1"}},
      {"a bare array, pretty",
       "[\n  {\n    \"a\": 1\n  },\n  {\"b\": 2}\n]\n",
       {"a@2", "b@5"}},
      {"an array within an array", "[[{\"a\":1}]]", {"[]@1"}},
      {"an extra brace", "{\"a\":1}}\n{\"b\":2}\n", {"a@1", "!1", "b@2"}},
      {"a first line cut short",
       "{\"a\":[1,\n{\"b\":2}\n{\"c\":3}\n",
       {"!1", "b@2", "c@3"}},
      {"a line cut inside a string", "{\"a\":\"x\n{\"b\":2}\n", {"!1", "b@2"}},
      {"a bad byte", "{\"a\":\"\x01\"}\n{\"b\":2}\n", {"!1", "b@2"}},
      {"brackets that close wrongly", "{\"a\":[1}\n{\"b\":2}\n", {"!1", "b@2"}},
      {"words", "not json\n{\"b\":2}\n", {"!1", "b@2"}},
      {"an element that is no object",
       "[{\"a\":1}, 7, {\"b\":2}]",
       {"a@1", "!1", "b@1"}},
      {"a pretty document never closed, then a document",
       "{\n  \"a\": [\n{\"b\":2}\n",
       {"!1", "b@3"}},
      {"an array never closed", "[{\"a\":1},\n", {"a@1", "!1"}},
  };
  // Each text runs twice, plain and gzipped, and both must give the same events, so decompression
  // changes neither the documents found nor their line numbers.
  for (const auto& c : cases) {
    EXPECT_EQ(ReadText(c.text).events, c.expected) << c.name;
    EXPECT_EQ(ReadText(c.text, true).events, c.expected) << c.name << ", gzip";
  }
}

TEST(JsonStream, NamesAGzipStreamCutShort) {
  std::string text;
  // Two thousand lines padded with 0 to 96 characters make a compressed stream long enough that
  // half of it still holds many whole documents, so the test can ask for more than 100 but fewer
  // than all 2000.
  for (int n = 0; n < 2000; ++n) {
    text += "{\"a\":" + std::to_string(n) + ",\"pad\":\"" +
            std::string(static_cast<std::size_t>(n % 97), 'x') + "\"}\n";
  }
  const std::string path =
      (std::filesystem::temp_directory_path() /
       ("quindle-json-cut-" + std::to_string(::getpid()) + ".gz"))
          .string();
  gzFile file = gzopen(path.c_str(), "wb");
  gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
  gzclose(file);
  // Truncating to half drops the rest of the compressed data and the gzip trailer at its end, so
  // the stream stops in the middle.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
  std::int64_t documents = 0, problems = 0;
  JsonSink sink;
  sink.document = [&](simdjson::dom::element, std::int64_t) { ++documents; };
  sink.problem = [&](std::int64_t, const std::string&) { ++problems; };
  const JsonFileRead read = ReadJsonDocuments(path, sink);
  std::filesystem::remove(path);
  // The cut must be named in the returned summary; the problem callback accounts for at most the
  // one document the cut goes through.
  EXPECT_NE(read.cutShort.find("cut short"), std::string::npos);
  EXPECT_GT(documents, 100);
  EXPECT_LT(documents, 2000);
  EXPECT_LE(problems, 1);  // the document the cut went through
}

}  // namespace
}  // namespace quindle::tables
