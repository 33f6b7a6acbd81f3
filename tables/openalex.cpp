// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "tables/openalex.h"

#include <simdjson.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace quindle::tables {
namespace {

namespace od = simdjson::ondemand;

// What one work brings to the tally.
struct Work {
  // Set once any institution has a non-null type, even one mapped to no actor. Without it, Count
  // tallies the work with no actor value rather than with zero.
  bool typed = false;  // an institution with a type
  // Bits of every actor found, OR'd over all typed institutions.
  unsigned actors = 0;
  std::optional<std::int64_t> year;
  std::optional<std::string> type;
  // Country codes as written, each kept once in order of first sight; filled only when countries
  // are wanted.
  std::vector<std::string> countries;
};

// Looks the type up exactly first. Failing that, and only when the type holds an ASCII capital, it
// looks up the lower-case form, so "Education" finds "education". Unknown types give 0.
unsigned ActorOf(std::string_view type, const ActorMap& map) {
  if (const auto found = map.find(type); found != map.end()) {
    return found->second;
  }
  if (std::none_of(type.begin(), type.end(),
                   [](char c) { return c >= 'A' && c <= 'Z'; })) {
    return 0;
  }
  std::string lower(type);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  const auto found = map.find(lower);
  return found == map.end() ? 0 : found->second;
}

// Upper-cases the ASCII letters of `code` only, so "de" matches a home of "DE", but a home with
// lower-case letters never matches.
bool SameCountry(std::string_view code, std::string_view home) {
  return code.size() == home.size() &&
         std::equal(code.begin(), code.end(), home.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b;
         });
}

// Null types and null country codes are skipped as if absent.
void ReadInstitutions(od::value institutions, Work& work, const ActorMap& map,
                      bool wantCountries) {
  for (auto institution : institutions.get_array()) {
    for (auto field : institution.get_object()) {
      const std::string_view key = field.unescaped_key();
      if (key == "type") {
        od::value value = field.value();
        if (value.is_null()) continue;
        work.typed = true;
        work.actors |= ActorOf(value.get_string(), map);
      } else if (key == "country_code" && wantCountries) {
        od::value value = field.value();
        if (value.is_null()) continue;
        const std::string_view code = value.get_string();
        if (std::find(work.countries.begin(), work.countries.end(), code) ==
            work.countries.end()) {
          work.countries.emplace_back(code);
        }
      }
    }
  }
}

class WorkCounter {
 public:
  WorkCounter(const WorkRules& rules, Tally& tally, const WorkProblem& report)
      : rules_(rules), tally_(tally), report_(report) {
    // Countries are gathered only when needed: for the foreign actor or for grouping by country.
    wantCountries_ = !rules.home.empty() ||
                     std::find(rules.by.begin(), rules.by.end(),
                               WorkGroup::kCountry) != rules.by.end();
  }

  // One JSON text: a work, or an API response whose results are works.
  void Text(const char* data, std::size_t length, std::size_t capacity,
            const std::string& where) {
    try {
      // The bytes past `length` up to `capacity` are simdjson's padding, so the text is parsed in
      // place.
      od::document doc = parser_.iterate(data, length, capacity);
      Work work;
      // An object with a `results` key is a page: each result counts as a work. The page's own
      // fields, read into `work`, are never counted.
      bool page = false;
      for (auto field : doc.get_object()) {
        const std::string_view key = field.unescaped_key();
        if (key != "results") {
          ReadWorkField(key, field.value(), work);
          continue;
        }
        page = true;
        std::size_t n = 0;
        for (auto result : field.value().get_array()) {
          Work inner;
          for (auto f : result.get_object()) {
            ReadWorkField(f.unescaped_key(), f.value(), inner);
          }
          Count(inner, where + " (results[" + std::to_string(n++) + "])");
        }
      }
      if (!page) Count(work, where);
    } catch (const simdjson::simdjson_error& e) {
      // Any simdjson error lands here, whether malformed JSON or a field of the wrong kind such as
      // a non-integer publication_year. It gives one problem and one unplaced entry: empty group
      // values, no actors.
      Problem(where, std::string("it is not a work in JSON (") + e.what() +
                         ")");
      tally_.Add(std::vector<std::string>(rules_.by.size()), std::nullopt);
    }
  }

  // Public so that CountWorks adds the bytes it reads to the same totals.
  WorkCounts counts;

 private:
  // What a work's field brings; fields a work does not need are skipped.
  void ReadWorkField(std::string_view key, od::value value, Work& work) {
    if (key == "authorships") {
      if (value.is_null()) return;
      for (auto authorship : value.get_array()) {
        for (auto f : authorship.get_object()) {
          if (std::string_view(f.unescaped_key()) != "institutions") continue;
          od::value institutions = f.value();
          if (!institutions.is_null()) {
            ReadInstitutions(institutions, work, rules_.map, wantCountries_);
          }
        }
      }
    } else if (key == "publication_year") {
      if (!value.is_null()) work.year = value.get_int64();
    } else if (key == "type") {
      if (!value.is_null()) work.type = std::string(std::string_view(value.get_string()));
    }
  }

  void Problem(const std::string& where, const std::string& why) {
    ++counts.problems;
    report_(where, why);
  }

  void Count(const Work& work, const std::string& where) {
    ++counts.works;
    unsigned present = work.actors;
    // One institution outside the home country is enough to set the foreign bit.
    if (!rules_.home.empty()) {
      for (const std::string& country : work.countries) {
        if (!SameCountry(country, rules_.home)) present |= rules_.foreign;
      }
    }
    const std::optional<unsigned> actors =
        work.typed ? std::optional<unsigned>(present) : std::nullopt;
    // Every group the work belongs to: one per country when grouped by
    // country.
    std::vector<std::vector<std::string>> groups(1);
    for (const WorkGroup by : rules_.by) {
      std::vector<std::string> values;
      switch (by) {
        case WorkGroup::kPublicationYear:
          if (work.year) values.push_back(std::to_string(*work.year));
          break;
        case WorkGroup::kType:
          if (work.type) values.push_back(*work.type);
          break;
        case WorkGroup::kCountry:
          values = work.countries;
          break;
      }
      // The first grouping without a value ends the work with one problem and one unplaced entry,
      // whatever the later groupings hold.
      if (values.empty()) {
        static constexpr const char* kNeeded[] = {
            "publication_year", "institution with a country_code", "type"};
        Problem(where, std::string("the work has no ") +
                           kNeeded[by == WorkGroup::kPublicationYear ? 0
                                   : by == WorkGroup::kCountry       ? 1
                                                                     : 2] +
                           ", so it has no group");
        tally_.Add(std::vector<std::string>(rules_.by.size()), std::nullopt);
        return;
      }
      std::vector<std::vector<std::string>> more;
      for (const auto& group : groups) {
        for (const std::string& value : values) {
          more.push_back(group);
          more.back().push_back(value);
        }
      }
      groups = std::move(more);
    }
    for (const auto& group : groups) tally_.Add(group, actors);
  }

  // Held by reference: the rules, tally and report must outlive the counter.
  const WorkRules& rules_;
  Tally& tally_;
  const WorkProblem& report_;
  bool wantCountries_ = false;
  od::parser parser_;
};

struct GzClose {
  void operator()(gzFile f) const { gzclose(f); }
};

}  // namespace

WorkGroup WorkGroupNamed(const std::string& name) {
  if (name == "publication_year") return WorkGroup::kPublicationYear;
  if (name == "country") return WorkGroup::kCountry;
  if (name == "type") return WorkGroup::kType;
  throw FileError("--by " + name +
                  ": works are grouped by publication_year, country or type.");
}

// Standard input is read through a duplicate of descriptor 0, because gzclose closes the
// descriptor it is given.
WorkCounts CountWorks(const std::string& path, const WorkRules& rules,
                      Tally& tally, const WorkProblem& report) {
  // gzip's reader passes plain files through, so both read alike.
  std::unique_ptr<gzFile_s, GzClose> file(
      path == "-" ? gzdopen(dup(0), "rb") : gzopen(path.c_str(), "rb"));
  if (!file) {
    throw FileError("cannot read " + path + ": " + std::strerror(errno));
  }
  gzbuffer(file.get(), 1 << 18);
  WorkCounter counter(rules, tally, report);

  // Text is read in large pieces; each complete line is parsed where it
  // lies, the rest of the buffer serving as the parser's padding.
  constexpr std::size_t kPiece = 8 << 20;
  std::vector<char> buffer(kPiece + simdjson::SIMDJSON_PADDING);
  // Bytes in [begin, end) are read but not yet parsed; `line` numbers the line that starts at
  // begin.
  std::size_t begin = 0, end = 0;
  std::int64_t line = 1;
  bool ended = false;
  bool first = true;
  // Moves the unparsed tail to the front, doubles the buffer when less than half a piece plus
  // padding is free, and never reads into the last SIMDJSON_PADDING bytes. For example, a 7 MiB
  // partial line leaves 1 MiB free, so the buffer grows to 16 MiB plus twice the padding.
  const auto fill = [&] {
    if (begin > 0) {
      std::memmove(buffer.data(), buffer.data() + begin, end - begin);
      end -= begin;
      begin = 0;
    }
    if (buffer.size() - end < kPiece / 2 + simdjson::SIMDJSON_PADDING) {
      buffer.resize(buffer.size() * 2);
    }
    const int n = gzread(file.get(), buffer.data() + end,
                         static_cast<unsigned>(buffer.size() - end -
                                               simdjson::SIMDJSON_PADDING));
    if (n < 0) {
      int code = 0;
      throw FileError("cannot read " + path + ": " + gzerror(file.get(), &code));
    }
    ended = n == 0;
    end += static_cast<std::size_t>(n);
    // Bytes are counted after decompression.
    counter.counts.bytes += n;
  };
  const auto where = [&] { return path + ":" + std::to_string(line); };
  while (true) {
    const char* newline = static_cast<const char*>(
        std::memchr(buffer.data() + begin, '\n', end - begin));
    // No whole line yet, so more is read; at the end of input the last line is taken without a
    // newline.
    if (!newline && !ended) {
      fill();
      continue;
    }
    const std::size_t stop =
        newline ? static_cast<std::size_t>(newline - buffer.data()) : end;
    const char* text = buffer.data() + begin;
    std::size_t length = stop - begin;
    // Trailing carriage returns and spaces are dropped, so CRLF lines parse alike.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == ' '))
      --length;
    // Blank lines are skipped but still numbered, which keeps later locations right.
    const bool blank = std::all_of(text, text + length, [](char c) {
      return c == ' ' || c == '\t';
    });
    // Only the first non-blank line is probed. If it starts with { yet fails to parse alone, as
    // the lone { of a pretty-printed response does, all the input is read and parsed as one
    // document, located by path alone.
    if (first && !blank) {
      first = false;
      // An API response written over many lines: the first line is not
      // JSON on its own, so the whole file is one document.
      if (*std::find_if(text, text + length, [](char c) {
            return c != ' ' && c != '\t';
          }) == '{') {
        simdjson::dom::parser probe;
        const bool whole = probe.parse(text, length, false).error() !=
                           simdjson::SUCCESS;
        if (whole) {
          while (!ended) fill();
          counter.Text(buffer.data() + begin, end - begin,
                       buffer.size() - begin, path);
          return counter.counts;
        }
      }
    }
    // Parsed in place, with the lines and space after it serving as padding.
    if (!blank) counter.Text(text, length, buffer.size() - begin, where());
    ++line;
    if (!newline) break;
    begin = stop + 1;
  }
  return counter.counts;
}

}  // namespace quindle::tables
