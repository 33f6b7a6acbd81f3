// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "papers/openalex.h"

#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "calc/text.h"
#include "papers/id_map.h"
#include "papers/id_set.h"
#include "papers/json_stream.h"

namespace quindle::tables {
namespace {

namespace dom = simdjson::dom;

constexpr std::string_view kCountry = "country";
constexpr std::string_view kCountryPath =
    "authorships.institutions.country_code";

// OpenAlex's institution types that can type an institution typed funder
// or not at all: every type but funder.
constexpr std::string_view kTypes[] = {"education", "healthcare", "company",
                                       "archive",   "nonprofit",  "government",
                                       "facility",  "other"};
constexpr int kTypeCount = 8;
// Both kFunder and kOtherWord sit past the real types. A test of `type < kTypeCount` therefore
// picks out exactly the eight types in kTypes.
constexpr int kFunder = kTypeCount;         // to be resolved when it has an id
constexpr int kOtherWord = kTypeCount + 1;  // a word of the data's own
constexpr int kNoType = -1;

// Expects text that is already lower case. Any word that is neither one of kTypes nor "funder"
// becomes kOtherWord, and the word itself is kept elsewhere for the map lookup.
int TypeIndex(std::string_view lower) {
  for (int t = 0; t < kTypeCount; ++t) {
    if (lower == kTypes[t]) return t;
  }
  return lower == "funder" ? kFunder : kOtherWord;
}

// An OpenAlex id ("https://openalex.org/W2741809807", "W2741809807") as its
// number; an id of another form as a hash with bit 62 set, apart from the
// numbers. Nothing for an empty id.
constexpr std::uint64_t kHashed = std::uint64_t{1} << 62;
std::optional<std::uint64_t> IdNumber(std::string_view id) {
  if (id.empty()) return std::nullopt;
  std::string_view tail = id.substr(id.rfind('/') + 1);
  if (!tail.empty() && ((tail[0] >= 'A' && tail[0] <= 'Z') ||
                        (tail[0] >= 'a' && tail[0] <= 'z'))) {
    tail.remove_prefix(1);
  }
  std::uint64_t number = 0;
  const auto [end, error] =
      std::from_chars(tail.data(), tail.data() + tail.size(), number);
  // The id is read as a number only when every character after the one leading letter is a digit
  // and the value is below bit 62. "W12x" stops early, and a value of 2^62 or more falls through
  // to the hash, so a hashed id never equals a plain number.
  if (!tail.empty() && error == std::errc() &&
      end == tail.data() + tail.size() && number < kHashed) {
    return number;
  }
  std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
  for (const char c : id) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
  }
  // Keeps the hash's low 62 bits and sets bit 62. A hashed id therefore always has bit 62 set and
  // bit 63 clear, which leaves room for the one-bit shift used by the waiting entries.
  return (hash & (kHashed - 1)) | kHashed;
}

std::string IdText(std::uint64_t id, char letter) {
  // A hashed id cannot be turned back into its text, so it is shown with a fixed phrase instead of
  // a letter and number.
  return (id & kHashed) ? std::string("(an id not of OpenAlex's form)")
                        : letter + std::to_string(id);
}

// Where a work was read: its file, line and place in a page.
struct Where {
  const std::string* path;
  std::int64_t line;
  std::int64_t result;  // -1 when not in a page
  // Gives text such as "a.json:12", or "a.json:12 (results[3])" for the fourth element of a page's
  // results.
  std::string Text() const {
    std::string text = *path + ":" + std::to_string(line);
    if (result >= 0) text += " (results[" + std::to_string(result) + "])";
    return text;
  }
};

// A value of a work's field as a group's text; false for an object.
bool ValueText(dom::element value, std::vector<std::string>& out) {
  std::string text;
  // Only scalars become text, and a DOUBLE uses to_chars' shortest round-trip form. Arrays never
  // reach here, because Collect expands them first.
  switch (value.type()) {
    case dom::element_type::STRING:
      text = std::string(std::string_view(value.get_string().value_unsafe()));
      break;
    case dom::element_type::INT64:
      text = std::to_string(value.get_int64().value_unsafe());
      break;
    case dom::element_type::UINT64:
      text = std::to_string(value.get_uint64().value_unsafe());
      break;
    case dom::element_type::DOUBLE: {
      char digits[32];
      const auto end = std::to_chars(digits, digits + sizeof digits,
                                     value.get_double().value_unsafe())
                           .ptr;
      text.assign(digits, end);
      break;
    }
    case dom::element_type::BOOL:
      text = value.get_bool().value_unsafe() ? "true" : "false";
      break;
    case dom::element_type::NULL_VALUE:
      // A null adds no value but does not count as an object. A work whose only value is null ends
      // up with no group and is reported as lacking the field.
      return true;
    default:
      return false;
  }
  // Values are kept distinct, so a work listing the same country on two institutions joins that
  // country's group once.
  if (std::find(out.begin(), out.end(), text) == out.end()) {
    out.push_back(std::move(text));
  }
  return true;
}

// Every distinct value at `path` from `k` on; a list along the way gives
// each of its elements' values.
void Collect(dom::element value, const std::vector<std::string>& path,
             std::size_t k, std::vector<std::string>& out, bool& object) {
  dom::array list;
  // An array is expanded at whatever depth it appears, with `k` unchanged. For
  // "authorships.institutions.country_code" this walks each authorship, then each institution, and
  // then reads its country_code.
  if (value.get_array().get(list) == simdjson::SUCCESS) {
    for (const dom::element element : list) {
      Collect(element, path, k, out, object);
    }
    return;
  }
  if (k == path.size()) {
    if (!ValueText(value, out)) object = true;
    return;
  }
  dom::element field;
  // A missing key or a non-object contributes nothing. This is not an error here; the caller
  // reports it only when no path gives any value at all.
  if (value.is_object() &&
      value.at_key(path[k]).get(field) == simdjson::SUCCESS) {
    Collect(field, path, k + 1, out, object);
  }
}

std::vector<std::string> Split(const std::string& path) {
  // The short name "country" is expanded to its full dotted path before splitting. Both branches
  // of the conditional yield a string value, so the bound reference lives as long as `dotted`.
  const std::string& dotted =
      path == kCountry ? std::string(kCountryPath) : path;
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = dotted.find('.', start);
    // Each piece runs up to the next dot, so "a.b" gives {"a", "b"}. CheckWorkPath has already
    // rejected paths whose pieces would be empty.
    parts.push_back(dotted.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

// A country code, in any letter case, against one in upper case.
bool SameCountry(std::string_view code, std::string_view home) {
  // Only the work's code is upper-cased, so `home` must already be in upper case. For example,
  // "fr" matches "FR".
  return code.size() == home.size() &&
         std::equal(code.begin(), code.end(), home.begin(),
                    [](char a, char b) { return UpperLetter(a) == b; });
}

// A waiting work's actors, packed beside its counts of groups and ids.
constexpr unsigned kActorBits = (1u << kMaxActors) - 1;

struct GroupCounts {
  // Indexed by a work's actor bits as one number, so each combination of actors has its own cell.
  std::array<std::int64_t, Tally::kSubsetCount> cells{};  // by actors' bits
  std::int64_t unplaced = 0;
};

// How often an institution's id is given each type, and where first.
struct TypesSeen {
  std::array<std::uint32_t, kTypeCount> count{};
  std::array<std::uint64_t, kTypeCount> first;
  TypesSeen() { first.fill(~std::uint64_t{0}); }
  int Most() const {
    int best = -1;
    for (int t = 0; t < kTypeCount; ++t) {
      if (count[t] == 0) continue;
      // Picks the type given most often, and on a tie the one given first in input order. If
      // education is seen 3 times from position 10 and company 3 times from position 5, the answer
      // is company.
      if (best < 0 || count[t] > count[best] ||
          (count[t] == count[best] && first[t] < first[best])) {
        best = t;
      }
    }
    // The answer is -1 only when no count is set. Entries are created only on the step that raises
    // a count, so stored entries always give a real type.
    return best;
  }
};

// An institution typed funder or not at all.
struct Unsure {
  // Counts each work once even when the institution appears in it both as funder and untyped.
  std::int64_t works = 0;  // counted works that hold it
  // The name and funder flag below are those of the earliest position seen, which keeps the result
  // the same however files are shared among threads.
  std::uint64_t first = ~std::uint64_t{0};
  std::string name;
  bool funder = false;  // its type where first seen
};

// A position in the input, in the order of the files.
std::uint64_t Position(std::size_t file, std::uint64_t ordinal) {
  // The file index fills the bits above 40 and the work's ordinal the low 40. A position therefore
  // orders first by file, then by place in the file.
  return (static_cast<std::uint64_t>(file) << 40) | ordinal;
}

// What every thread shares.
struct Shared {
  const WorkRules& rules;
  std::vector<std::vector<std::string>> paths;
  // The actor bits of each type in the same order as kTypes, with funder last. A type missing from
  // the map gets 0, meaning no actor.
  std::array<unsigned, kTypeCount + 1> actorOf{};  // kTypes, then funder
  // Filled by ReadInstitutions before any work file is read, and only read while the works are
  // counted.
  IdMap<int> institutionTypes;                     // from files
  std::optional<IdSet> ids;

  std::mutex reportMutex;
  const WorkProblem& report;
  std::atomic<std::int64_t> bytes{0}, works{0};
  std::atomic<bool> stop{false};

  Shared(const WorkRules& r, const WorkProblem& rep) : rules(r), report(rep) {
    for (const std::string& path : rules.by) paths.push_back(Split(path));
    for (int t = 0; t <= kTypeCount; ++t) {
      const auto found = rules.map.find(t < kTypeCount ? kTypes[t] : "funder");
      actorOf[t] = found == rules.map.end() ? 0 : found->second;
    }
    // The set of seen work ids exists only when duplicates are to be passed over; a null `ids`
    // turns the check off.
    if (!rules.keepDuplicates) ids.emplace();
  }

  void Report(const std::string& where, const std::string& why) {
    // The report callback is called from many threads, so each call is made under the lock to keep
    // reports from interleaving.
    std::lock_guard lock(reportMutex);
    report(where, why);
  }
  // Adds what a thread read since it last said; throws Stop when the
  // reading is to end.
  void Progress(std::int64_t bytesRead, std::int64_t worksRead) {
    bytes += bytesRead;
    works += worksRead;
    // Throws Stop to unwind the reading thread from inside the JSON reader. RunReading catches it
    // silently.
    if (stop) throw Stop{};
  }
  struct Stop {};
};

// Runs work(t) for every t below `threads`. Without `progress` the calling
// thread takes t = 0. With it every t has a thread of its own, and the
// calling thread asks `progress` about ten times a second how far the
// reading is, stopping every thread when it answers false or throws. The
// first exception a thread threw goes on to the caller once all have ended.
void RunReading(std::size_t threads,
                const std::function<void(std::size_t)>& work, Shared& shared,
                const WorkProgress& progress) {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t running = threads;
  std::exception_ptr failure;
  // A thread's first exception other than Stop is kept, and all other threads are told to stop.
  // The last thread to end wakes the waiting caller.
  const auto run = [&](std::size_t t) {
    try {
      work(t);
    } catch (const Shared::Stop&) {
    } catch (...) {
      std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
      shared.stop = true;
    }
    std::lock_guard lock(mutex);
    if (--running == 0) ended.notify_all();
  };
  std::vector<std::thread> pool;
  // With a progress callback, even t = 0 gets its own thread so the caller is free to poll;
  // without one, the caller runs t = 0 itself.
  for (std::size_t t = progress ? 0 : 1; t < threads; ++t) {
    pool.emplace_back(run, t);
  }
  if (!progress) {
    run(0);
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);
    return;
  }
  bool stopped = false;
  std::exception_ptr thrown;
  {
    std::unique_lock lock(mutex);
    // Wakes at least every 100 ms and ends once every thread has finished. After a stop or a throw
    // the callback is no longer asked, but the loop still waits for the threads to end.
    while (!ended.wait_for(lock, std::chrono::milliseconds(100),
                           [&] { return running == 0; })) {
      if (stopped || thrown) continue;
      // The lock is released while the callback runs, so finishing threads are not held up by a
      // slow callback.
      lock.unlock();
      try {
        stopped = !progress(shared.bytes.load(), shared.works.load());
      } catch (...) {
        thrown = std::current_exception();
      }
      if (stopped || thrown) shared.stop = true;
      lock.lock();
    }
  }
  for (std::thread& thread : pool) thread.join();
  // Errors are ranked: an exception from the callback comes first, then a stop asked for by the
  // callback, then a thread's own failure.
  if (thrown) std::rethrow_exception(thrown);
  if (stopped) {
    char read[100];
    std::snprintf(read, sizeof read, "%.1f MB and %lld works",
                  static_cast<double>(shared.bytes.load()) / 1e6,
                  static_cast<long long>(shared.works.load()));
    throw WorksStopped(std::string("the count of works was stopped after ") +
                       read + " were read.");
  }
  if (failure) std::rethrow_exception(failure);
}

// One thread's share of the counting.
class Part {
 public:
  explicit Part(Shared& shared) : shared_(shared) {}

  void File(std::size_t index, const std::string& path) {
    file_ = index;
    ordinal_ = 0;
    // The baseline for counting works read since the last progress call. The final Progress call
    // after reading reports whatever the last piece left uncounted.
    std::int64_t worksBefore = summary.worksRead;
    JsonSink sink;
    sink.document = [&](dom::element document, std::int64_t line) {
      Document(document, Where{&path, line, -1});
    };
    sink.problem = [&](std::int64_t line, const std::string& why) {
      NotAWork(Where{&path, line, -1}, why);
    };
    sink.progress = [&](std::int64_t bytes) {
      shared_.Progress(bytes, summary.worksRead - worksBefore);
      worksBefore = summary.worksRead;
    };
    const JsonFileRead read = ReadJsonDocuments(path, sink);
    shared_.Progress(0, summary.worksRead - worksBefore);
    ++summary.files;
    if (!read.cutShort.empty()) {
      summary.cutShort.push_back(path + ": " + read.cutShort +
                                 "; the works before the cut are counted, "
                                 "the rest is lost");
    }
  }

  // Places the works that waited for their institutions' types.
  void PlaceWaiting(const IdMap<int>& resolved) {
    // Walks the packed records one after another. Each record is a head word, then `groups` group
    // indexes, then `unsure` entries, and `k` ends each pass at the next head.
    for (std::size_t k = 0; k < waiting_.size();) {
      const std::uint64_t head = waiting_[k++];
      const std::size_t groups = head & 0xffff;
      const std::size_t unsure = (head >> 16) & 0xffff;
      // The head packs the group count in bits 0–15, the unsure count in 16–31, the actor bits
      // from bit 32, and the typed flag just above them. Two groups, one unsure institution and
      // actors 0b10 give 2 | 1<<16 | 2<<32.
      unsigned actors = (head >> 32) & kActorBits;
      bool typed = (head >> (32 + kMaxActors)) & 1;
      const std::size_t firstGroup = k;
      k += groups;
      for (std::size_t u = 0; u < unsure; ++u, ++k) {
        const std::uint64_t id = waiting_[k] >> 1;
        // A type resolved from the whole input wins. An unresolved institution still counts as
        // funder when that was its type where it appeared in this work; an unresolved untyped one
        // adds nothing.
        if (const int* type = resolved.Find(id)) {
          typed = true;
          actors |= shared_.actorOf[*type];
        } else if (waiting_[k] & 1) {
          typed = true;
          actors |= shared_.actorOf[kFunder];
        }
      }
      Place(&waiting_[firstGroup], groups, typed, actors);
    }
    waiting_.clear();
    // Frees the waiting buffer, since it can be large and each Part's records are placed only
    // once.
    waiting_.shrink_to_fit();
  }

  WorkSummary summary;
  std::vector<std::vector<std::string>> groups;
  std::vector<GroupCounts> counts;
  IdMap<TypesSeen> seen;
  IdMap<Unsure> unsure;
  std::unordered_set<std::uint64_t> retypedByFile;

 private:
  struct Institution {
    std::optional<std::uint64_t> id;
    int type;
    std::string_view word;  // the type as given, for a word of the data's own
    std::string_view name;
  };

  void Document(dom::element document, const Where& where) {
    dom::array list;
    // A top-level array is treated as a list of documents, with its elements read in turn, all
    // under the array's starting line.
    if (document.get_array().get(list) == simdjson::SUCCESS) {
      for (const dom::element element : list) Document(element, where);
      return;
    }
    if (!document.is_object()) {
      NotAWork(where, "it is not a JSON object");
      return;
    }
    dom::array results;
    // An object with a "results" array is taken as a page of works, and each element is tagged
    // with its index. Any other object is a single work.
    if (document.at_key("results").get(results) == simdjson::SUCCESS) {
      std::int64_t n = 0;
      for (const dom::element result : results) {
        if (result.is_object()) {
          Work(result, Where{where.path, where.line, n});
        } else {
          NotAWork(Where{where.path, where.line, n}, "it is not a JSON object");
        }
        ++n;
      }
      return;
    }
    Work(document, where);
  }

  void NotAWork(const Where& where, const std::string& why) {
    ++summary.notWorks;
    shared_.Report(where.Text(), why);
    // Non-works are counted as unplaced in the group whose key is all empty strings, one per path,
    // so they appear in the tally.
    counts[GroupOf(std::vector<std::string>(shared_.paths.size()))].unplaced++;
  }

  void Work(dom::element work, const Where& where) {
    ++summary.worksRead;
    // Ordinals run from 0 in each file, because File resets them. Positions therefore rank works
    // by input order whichever thread reads them.
    const std::uint64_t position = Position(file_, ordinal_++);

    // The institutions, the types they are given, and whether one lies
    // abroad.
    institutions_.clear();
    bool abroad = false;
    dom::array authorships;
    if (work.at_key("authorships").get(authorships) == simdjson::SUCCESS) {
      for (const dom::element authorship : authorships) {
        dom::array list;
        if (authorship.at_key("institutions").get(list) != simdjson::SUCCESS)
          continue;
        for (const dom::element element : list) {
          dom::object institution;
          if (element.get_object().get(institution) != simdjson::SUCCESS)
            continue;
          Institution in{std::nullopt, kNoType, {}, {}};
          std::string_view text;
          if (institution.at_key("id").get(text) == simdjson::SUCCESS) {
            in.id = IdNumber(text);
          }
          if (institution.at_key("type").get(text) == simdjson::SUCCESS) {
            in.word = text;
            in.type = TypeIndex(Lower(text));
          }
          if (institution.at_key("display_name").get(text) ==
              simdjson::SUCCESS) {
            in.name = text;
          }
          if (!shared_.rules.home.empty() &&
              institution.at_key("country_code").get(text) ==
                  simdjson::SUCCESS) {
            if (SameCountry(text, shared_.rules.home)) {
              ++summary.homeInstitutions;
            } else {
              abroad = true;
            }
          }
          // Types are learnt from every work read, before the XPAC and duplicate checks below.
          // Works left out or passed over still help resolve funder or untyped institutions
          // elsewhere.
          if (in.id && in.type >= 0 && in.type < kTypeCount) {
            TypesSeen& types = seen[*in.id];
            ++types.count[in.type];
            types.first[in.type] = std::min(types.first[in.type], position);
          }
          institutions_.push_back(in);
        }
      }
    }

    bool xpac = false;
    if (work.at_key("is_xpac").get(xpac) == simdjson::SUCCESS && xpac) {
      ++summary.xpac;
      if (shared_.rules.leaveOutXpac) {
        ++summary.xpacLeftOut;
        return;
      }
    }
    if (shared_.ids) {
      std::string_view id;
      if (work.at_key("id").get(id) == simdjson::SUCCESS && !id.empty() &&
          !shared_.ids->Insert(*IdNumber(id))) {
        ++summary.duplicates;
        return;
      }
    }

    // Its groups: one for each combination of the values of the paths.
    groupKeys_.clear();
    groupKeys_.emplace_back();
    // Builds the cross product of every path's values. With years {2020} and countries {US, FR},
    // the keys become [2020, US] and [2020, FR], and the work is counted once in each group.
    for (std::size_t p = 0; p < shared_.paths.size(); ++p) {
      values_.clear();
      bool object = false;
      Collect(work, shared_.paths[p], 0, values_, object);
      // A path with no value at all makes the whole work unplaced and reported. The message
      // depends on whether the values found were objects or simply missing.
      if (values_.empty()) {
        const std::string& by = shared_.rules.by[p];
        NoGroup(where, object ? by +
                                    " is an object, not a value: name a "
                                    "field inside it with " +
                                    shared_.rules.words.by
                       : by == kCountry
                           ? std::string("the work has no institution with a "
                                         "country_code, so it has no group")
                           : "the work has no " + by + ", so it has no group");
        return;
      }
      std::vector<std::vector<std::string>> more;
      for (const auto& key : groupKeys_) {
        for (const std::string& value : values_) {
          more.push_back(key);
          more.back().push_back(value);
        }
      }
      groupKeys_ = std::move(more);
    }
    groupIndexes_.clear();
    for (const auto& key : groupKeys_) groupIndexes_.push_back(GroupOf(key));

    // Its actors, or the institutions that wait for their type.
    unsigned actors = abroad ? shared_.rules.foreign : 0;
    bool typed = false;
    unsureIds_.clear();
    for (const Institution& in : institutions_) {
      int type = in.type;
      // A type given by an institution file replaces the one in the work. An id whose type changes
      // this way is recorded so the summary can say how many were retyped.
      if (in.id && shared_.institutionTypes.size() > 0) {
        if (const int* given = shared_.institutionTypes.Find(*in.id)) {
          if (*given != type) retypedByFile.insert(*in.id);
          type = *given;
        }
      }
      if (type >= 0 && type < kTypeCount) {
        typed = true;
        actors |= shared_.actorOf[type];
      } else if (type == kOtherWord) {
        typed = true;
        const auto found = shared_.rules.map.find(Lower(in.word));
        if (found != shared_.rules.map.end()) actors |= found->second;
      } else if (in.id) {
        // The id is shifted left one bit, with 1 in the low bit for funder, so one entry keeps
        // both. Bit 62 is the highest set bit of any id, so the shift loses nothing.
        const std::uint64_t entry = (*in.id << 1) | (type == kFunder ? 1 : 0);
        if (std::find(unsureIds_.begin(), unsureIds_.end(), entry) ==
            unsureIds_.end()) {
          // The same institution seen earlier in this work with the other flag means this is not a
          // new work for it, so `works` is not raised twice.
          const bool again = std::find(unsureIds_.begin(), unsureIds_.end(),
                                       entry ^ 1) != unsureIds_.end();
          unsureIds_.push_back(entry);
          Unsure& u = unsure[*in.id];
          if (!again) ++u.works;
          if (position < u.first) {
            u.first = position;
            u.name = std::string(in.name);
            u.funder = type == kFunder;
          }
        }
      } else if (type == kFunder) {
        typed = true;
        actors |= shared_.actorOf[kFunder];
      }
    }
    // A work with no unsure institutions is placed at once. So is one whose counts overflow the
    // head's 16-bit fields, taking funder entries as funder and untyped ones as nothing.
    if (unsureIds_.empty() || groupIndexes_.size() > 0xffff ||
        unsureIds_.size() > 0xffff) {
      if (!unsureIds_.empty()) {
        // Beyond what waiting can hold: placed as the types are given.
        for (const std::uint64_t entry : unsureIds_) {
          if (entry & 1) {
            typed = true;
            actors |= shared_.actorOf[kFunder];
          }
        }
      }
      Place(groupIndexes_.data(), groupIndexes_.size(), typed, actors);
      return;
    }
    // Otherwise the work waits in packed form, laid out as the head, then its group indexes, then
    // its unsure entries, until PlaceWaiting knows the resolved types.
    waiting_.push_back(groupIndexes_.size() | (unsureIds_.size() << 16) |
                       (std::uint64_t{actors} << 32) |
                       (std::uint64_t{typed} << (32 + kMaxActors)));
    waiting_.insert(waiting_.end(), groupIndexes_.begin(), groupIndexes_.end());
    waiting_.insert(waiting_.end(), unsureIds_.begin(), unsureIds_.end());
  }

  void NoGroup(const Where& where, const std::string& why) {
    ++summary.unplaced;
    shared_.Report(where.Text(), why);
    counts[GroupOf(std::vector<std::string>(shared_.paths.size()))].unplaced++;
  }

  template <typename Index>
  void Place(const Index* indexes, std::size_t n, bool typed, unsigned actors) {
    // The summary counts each work once, as counted or as unplaced, while every group it belongs
    // to gets one count.
    if (typed) {
      ++summary.counted;
    } else {
      ++summary.unplaced;
    }
    for (std::size_t g = 0; g < n; ++g) {
      GroupCounts& c = counts[static_cast<std::size_t>(indexes[g])];
      if (typed) {
        ++c.cells[actors];
      } else {
        ++c.unplaced;
      }
    }
  }

  std::size_t GroupOf(const std::vector<std::string>& key) {
    std::string joined;
    for (const std::string& value : key) {
      joined += value;
      // The separator after each value keeps keys such as ["a","bc"] and ["ab","c"] apart in the
      // joined string.
      joined += '\x1f';
    }
    // A new key gets the next index and a zeroed counts entry. `groups` and `counts` always stay
    // the same length, index for index.
    const auto [found, added] = groupIndex_.try_emplace(joined, groups.size());
    if (added) {
      groups.push_back(key);
      counts.emplace_back();
    }
    return found->second;
  }

  Shared& shared_;
  std::size_t file_ = 0;
  std::uint64_t ordinal_ = 0;
  std::unordered_map<std::string, std::size_t> groupIndex_;
  // Works that wait: a head (groups, unsure institutions, actors, typed),
  // their groups' indexes, then the unsure institutions' ids, each shifted
  // left by one with 1 for funder.
  std::vector<std::uint64_t> waiting_;
  std::vector<Institution> institutions_;
  std::vector<std::vector<std::string>> groupKeys_;
  std::vector<std::string> values_;
  std::vector<std::uint64_t> groupIndexes_, unsureIds_;
};

// Reads the institution records of `path` into `types`.
void ReadInstitutions(const std::string& path, Shared& shared,
                      WorkSummary& summary) {
  JsonSink sink;
  const auto record = [&](dom::element element, std::int64_t line,
                          std::int64_t result) {
    std::string_view id, type;
    const Where where{&path, line, result};
    if (element.at_key("id").get(id) != simdjson::SUCCESS ||
        id.substr(id.rfind('/') + 1).substr(0, 1) != "I") {
      ++summary.notWorks;
      shared.Report(where.Text(),
                    "it is not an OpenAlex institution record "
                    "(an object whose id is I...)");
      return;
    }
    ++summary.institutionRecords;
    if (element.at_key("type").get(type) == simdjson::SUCCESS) {
      const int t = TypeIndex(Lower(type));
      // Only the eight non-funder types are stored, so "funder" and words of the data's own are
      // ignored. A later record for the same id replaces an earlier one.
      if (t < kTypeCount) shared.institutionTypes[*IdNumber(id)] = t;
    }
  };
  std::function<void(dom::element, std::int64_t)> document =
      [&](dom::element element, std::int64_t line) {
        dom::array list;
        // Reads a top-level array or a results page the same way. Nested arrays are read
        // recursively, and only a page's elements carry a results index.
        if (element.get_array().get(list) == simdjson::SUCCESS ||
            element.at_key("results").get(list) == simdjson::SUCCESS) {
          std::int64_t n = 0;
          for (const dom::element e : list) {
            if (e.is_array()) {
              document(e, line);
            } else {
              record(e, line, element.is_array() ? -1 : n);
            }
            ++n;
          }
          return;
        }
        record(element, line, -1);
      };
  sink.document = document;
  sink.problem = [&](std::int64_t line, const std::string& why) {
    ++summary.notWorks;
    shared.Report(Where{&path, line, -1}.Text(), why);
  };
  // Institution records add bytes to the progress but never works.
  sink.progress = [&](std::int64_t bytes) { shared.Progress(bytes, 0); };
  const JsonFileRead read = ReadJsonDocuments(path, sink);
  if (!read.cutShort.empty()) {
    summary.cutShort.push_back(path + ": " + read.cutShort +
                               "; the records before the cut are read, the "
                               "rest is lost");
  }
}

// Adds only the fields a Part fills. Fields such as the unresolved counts and institution records
// are set on the total directly by CountWorks.
void AddUp(WorkSummary& total, const WorkSummary& part) {
  total.files += part.files;
  total.cutShort.insert(total.cutShort.end(), part.cutShort.begin(),
                        part.cutShort.end());
  total.worksRead += part.worksRead;
  total.duplicates += part.duplicates;
  total.xpac += part.xpac;
  total.xpacLeftOut += part.xpacLeftOut;
  total.counted += part.counted;
  total.unplaced += part.unplaced;
  total.notWorks += part.notWorks;
  total.homeInstitutions += part.homeInstitutions;
}

}  // namespace

void CheckWorkPath(const std::string& path, const WorkWords& words) {
  // Rejects an empty path, a leading or trailing dot, and an empty piece between dots, so Split
  // never yields an empty key.
  if (path.empty() || path.front() == '.' || path.back() == '.' ||
      path.find("..") != std::string::npos) {
    std::string named = words.byPath;
    if (const auto at = named.find("{path}"); at != std::string::npos) {
      // Replaces the first "{path}" placeholder, which is 6 characters long, with the path as the
      // user gave it.
      named.replace(at, 6, path);
    }
    throw FileError(named +
                    ": name a field of a work, or a dotted path to one "
                    "(publication_year, primary_topic.field.display_name, "
                    "authorships.countries).");
  }
}

bool WorkSummary::Complete() const {
  // True only when nothing was cut short, no duplicate was passed over, no work was unplaced and
  // no text was read as something other than a work.
  return cutShort.empty() && duplicates == 0 && unplaced == 0 && notWorks == 0;
}

WorkSummary CountWorks(const std::vector<std::string>& files,
                       const WorkRules& rules, Tally& tally,
                       const WorkProblem& report,
                       const WorkProgress& progress) {
  for (const std::string& path : rules.by) CheckWorkPath(path, rules.words);
  Shared shared(rules, report);
  WorkSummary summary;
  // Institution files are read on one thread first, so institutionTypes is complete before any
  // work file consults it.
  RunReading(
      1,
      [&](std::size_t) {
        for (const std::string& path : rules.institutions) {
          ReadInstitutions(path, shared, summary);
        }
      },
      shared, progress);

  // Files are read on every thread at once, each whole by one thread.
  const std::size_t threads =
      std::max<std::size_t>(1, std::min<std::size_t>(rules.jobs, files.size()));
  std::vector<std::unique_ptr<Part>> parts;
  for (std::size_t t = 0; t < threads; ++t) {
    parts.push_back(std::make_unique<Part>(shared));
  }
  std::atomic<std::size_t> next{0};
  std::mutex errorMutex;
  std::optional<std::pair<std::size_t, std::string>> error;
  const auto work = [&](std::size_t t) {
    for (std::size_t f; (f = next++) < files.size();) {
      try {
        parts[t]->File(f, files[f]);
      } catch (const FileError& e) {
        std::lock_guard lock(errorMutex);
        // Keeps the error of the lowest-numbered file that failed. Setting `next` past the end
        // stops any thread from taking another file.
        if (!error || f < error->first) error.emplace(f, e.what());
        next = files.size();
      }
    }
  };
  RunReading(threads, work, shared, progress);
  if (error) throw FileError(error->second);

  // The types learnt from the whole input, then the works that waited.
  IdMap<TypesSeen> seen = std::move(parts[0]->seen);
  IdMap<Unsure> unsure = std::move(parts[0]->unsure);
  std::unordered_set<std::uint64_t> retypedByFile =
      std::move(parts[0]->retypedByFile);
  for (std::size_t t = 1; t < threads; ++t) {
    parts[t]->seen.ForEach([&](std::uint64_t id, const TypesSeen& types) {
      TypesSeen& all = seen[id];
      for (int k = 0; k < kTypeCount; ++k) {
        all.count[k] += types.count[k];
        all.first[k] = std::min(all.first[k], types.first[k]);
      }
    });
    parts[t]->unsure.ForEach([&](std::uint64_t id, const Unsure& u) {
      Unsure& all = unsure[id];
      all.works += u.works;
      if (u.first < all.first) {
        all.first = u.first;
        all.name = u.name;
        all.funder = u.funder;
      }
    });
    retypedByFile.insert(parts[t]->retypedByFile.begin(),
                         parts[t]->retypedByFile.end());
  }
  IdMap<int> resolved;
  unsure.ForEach([&](std::uint64_t id, const Unsure& u) {
    if (const TypesSeen* types = seen.Find(id)) {
      // Only institutions seen with a real type somewhere are resolved; those never typed in any
      // work are reported as unresolved.
      resolved[id] = types->Most();
      return;
    }
    ++summary.unresolved;
    summary.mostUnresolved.push_back(
        {IdText(id, 'I'), u.name, u.funder ? "funder" : "", u.works});
  });
  std::sort(summary.mostUnresolved.begin(), summary.mostUnresolved.end(),
            [](const auto& a, const auto& b) {
              // Orders unresolved institutions by number of works, most first, with the id text
              // breaking ties. Only the top 10 are kept.
              return a.works != b.works ? a.works > b.works : a.id < b.id;
            });
  if (summary.mostUnresolved.size() > 10) summary.mostUnresolved.resize(10);
  summary.retypedFromWorks = static_cast<std::int64_t>(resolved.size());
  summary.retypedFromInstitutions =
      static_cast<std::int64_t>(retypedByFile.size());

  for (const auto& part : parts) {
    // Every Part must place its waiting works before its counts are added to the tally, or those
    // works would be missing from every group.
    part->PlaceWaiting(resolved);
    AddUp(summary, part->summary);
    for (std::size_t g = 0; g < part->groups.size(); ++g) {
      tally.Add(part->groups[g], part->counts[g].cells,
                part->counts[g].unplaced);
    }
  }
  return summary;
}

std::string WorksReadText(const WorkSummary& s, const WorkRules& rules) {
  std::string text = Plural(s.files, "file", "files");
  if (!s.cutShort.empty()) {
    text += " (" + std::to_string(s.cutShort.size()) + " cut short)";
  }
  text += ", " + Plural(s.worksRead, "work", "works") + " read: ";
  if (!rules.keepDuplicates) {
    text += Plural(s.duplicates, "duplicate", "duplicates") + " passed over, ";
  }
  if (rules.leaveOutXpac) {
    text += Plural(s.xpacLeftOut, "XPAC work", "XPAC works") + " left out, ";
  }
  text += std::to_string(s.counted) + " counted, " +
          std::to_string(s.unplaced) + " unplaced";
  // XPAC works are flagged only when they were kept, pointing to the option that would leave them
  // out.
  if (s.xpac > 0 && !rules.leaveOutXpac) {
    text += " (" + Plural(s.xpac, "XPAC work", "XPAC works") +
            " among them: " + rules.words.noXpac + " leaves them out)";
  }
  if (s.notWorks > 0) {
    text += "; " + Plural(s.notWorks, "text", "texts") +
            " not read as works, each counted as unplaced";
  }
  return text;
}

std::string RetypedText(const WorkSummary& s, const WorkRules& rules) {
  std::string text =
      "institutions retyped: " + std::to_string(s.retypedFromWorks) +
      " typed funder or untyped, from their type elsewhere in the works";
  if (!rules.institutions.empty()) {
    text += "; " + std::to_string(s.retypedFromInstitutions) + " from " +
            Plural(s.institutionRecords, "record", "records") + " of " +
            rules.words.institutions;
  }
  return text;
}

std::string UnresolvedText(const WorkSummary& s, const WorkRules& rules,
                           const std::string& program) {
  const std::string head = program + ": ";
  std::string text;
  if (s.unresolved > 0) {
    const auto funder = rules.map.find("funder");
    text += head + Plural(s.unresolved, "institution", "institutions") +
            " typed funder or untyped could not be typed from the input; "
            "funder maps to " +
            (funder == rules.map.end() || funder->second == 0 ? "none"
             : funder->second == kActorU                      ? "U"
             : funder->second == kActorI                      ? "I"
                                                              : "G") +
            ", and untyped ones leave a work unplaced when it has no other. "
            "Those on most works:\n";
    for (const auto& in : s.mostUnresolved) {
      text += head + "  " + in.id + " " +
              (in.name.empty() ? std::string("(no name)") : in.name) + " (" +
              (in.type.empty() ? std::string("untyped") : in.type) +
              "): " + Plural(in.works, "work", "works") + "\n";
    }
    text += head + "type them with " + rules.words.institutionsFile +
            " (OpenAlex institution records, from the snapshot or the API's "
            "/institutions), or map funder with " +
            rules.words.mapFunder + ".\n";
  }
  return text;
}

std::string SummaryText(const WorkSummary& s, const WorkRules& rules,
                        const std::string& program) {
  const std::string head = program + ": ";
  std::string text;
  // Cut-short files are listed first, one per line, before the totals, the retyping line and any
  // unresolved institutions.
  for (const std::string& cut : s.cutShort) text += head + cut + ".\n";
  text += head + WorksReadText(s, rules) + ".\n";
  text += head + RetypedText(s, rules) + ".\n";
  return text + UnresolvedText(s, rules, program);
}

}  // namespace quindle::tables
