// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "papers/records.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "papers/openalex.h"
#include "papers/openalex_table.h"

namespace quindle::tables {
namespace {

// The tally's rows as "group values | counts in the header's order |
// unplaced".
std::vector<std::string> RowTexts(const Tally& tally) {
  // Each field, the last one included, is followed by one space, which is why every expected row
  // text below ends in a space.
  std::vector<std::string> texts;
  for (const Record& row : tally.Rows()) {
    std::string text;
    for (const std::string& field : row.fields) text += field + " ";
    texts.push_back(text);
  }
  return texts;
}

// ActorsOfTypes splits on ';' or '|' and ignores case and the spaces around a word. A repeated
// type counts once. Words the map lacks add no actor and give 0, while a list with no word at all
// gives nullopt.
TEST(Records, ACellForEachMixOfActors) {
  EXPECT_EQ(CellOfActors(0), kOther);
  EXPECT_EQ(CellOfActors(kActorU), kU);
  EXPECT_EQ(CellOfActors(kActorI | kActorG), kIG);
  EXPECT_EQ(CellOfActors(kActorU | kActorI | kActorG), kUIG);
  const ActorMap map = DefaultActorMap();
  EXPECT_EQ(ActorsOfTypes("education;company;education", map),
            kActorU | kActorI);
  EXPECT_EQ(ActorsOfTypes(" Government | healthcare", map), kActorG);
  EXPECT_EQ(ActorsOfTypes("nonprofit;facility", map), 0u);
  EXPECT_EQ(ActorsOfTypes("", map), std::nullopt);
  EXPECT_EQ(ActorsOfTypes(" ; |", map), std::nullopt);
  // The copy is changed, so later calls to DefaultActorMap still see the defaults.
  ActorMap custom = map;
  AddMapping(custom, "Healthcare=G");
  AddMapping(custom, "company=none");
  EXPECT_EQ(ActorsOfTypes("healthcare;company", custom), kActorG);
  // FileError is thrown for a letter that names no actor, for a text without '=', and for an empty
  // type name.
  EXPECT_THROW(AddMapping(custom, "company=X"), FileError);
  EXPECT_THROW(AddMapping(custom, "company"), FileError);
  EXPECT_THROW(AddMapping(custom, "=U"), FileError);
}

// Generated papers, counted by the tally from a file, against a count
// written out here.
TEST(Records, CountsEachPaperOnceInItsGroup) {
  // With a fixed seed, the same 3000 papers are generated on every run.
  std::mt19937 random(20261212);
  // "10" sorts before "1999" only when years compare as numbers, as checked below.
  const char* years[] = {"2003", "1999", "2001", "10"};
  // This country holds the file's comma, so it must be read as a quoted field. It is expected
  // under its unquoted text (see the step before the count).
  const char* countries[] = {"NL", "BE", "\"Côte d'Ivoire, CI\""};
  // Each spelling in yes reads as a set flag, and each in no as an unset flag, including an empty
  // or blank field.
  const char* yes[] = {"1", "yes", "TRUE", "x", " X "};
  const char* no[] = {"0", "no", "False", "", " "};
  const char* types[] = {"education",  "company",   "government",
                         "healthcare", "Education", "unknown word",
                         "funder"};
  std::string flags = "year,country,U,I,G\n";
  std::string typed = "year;country;types\n";
  std::map<std::vector<std::string>, std::array<int, kCellCount + 1>,
           Tally::GroupOrder>
      expected;
  for (int paper = 0; paper < 3000; ++paper) {
    const std::string year = years[random() % 4];
    std::string country = countries[random() % 3];
    const unsigned actors = random() % 8;
    std::string line = year + "," + country;
    for (const unsigned bit : {kActorU, kActorI, kActorG}) {
      line += std::string(",") + ((actors & bit) ? yes : no)[random() % 5];
    }
    flags += line + "\n";
    // The same paper as a list of types with repeats and words that map to
    // no actor; some papers have no typed institution.
    std::string list;
    // About one paper in ten gets an empty type list. With the types column it must then count as
    // unplaced rather than other.
    const bool untyped = random() % 10 == 0;
    for (int n = 0; n < 4 && !untyped; ++n) {
      const unsigned pick = random() % 7;
      if (pick <= 2 && !(actors & (1u << pick))) continue;
      list += std::string(types[pick]) + (random() % 2 ? ";" : "|");
    }
    // Each actor the paper has is named once more at the end. A leading separator such as
    // ";education" leaves an empty item, which is skipped, as " ; |" shows.
    for (const unsigned bit : {kActorU, kActorI, kActorG}) {
      if (!untyped && (actors & bit)) {
        list += bit == kActorU   ? ";education"
                : bit == kActorI ? ";company"
                                 : ";government";
      }
    }
    // The list is quoted because it holds ';', the delimiter of this file.
    typed += year + ";" + country + ";\"" + list + "\"\n";
    if (country.front() == '"') country = "Côte d'Ivoire, CI";
    // The array's extra slot past kCellCount is for unplaced papers. The flags file never fills
    // it.
    expected[{year, country}][CellOfActors(actors)] += 1;
  }
  // Column names match without regard to case: "Year" finds year, and "TYPES" finds types. The
  // first record is the header.
  const auto count = [](const std::string& text, char delimiter,
                        const std::optional<std::string>& typesColumn) {
    RecordReader reader(delimiter);
    std::vector<Record> rows;
    reader.Feed(text, rows);
    reader.Finish(rows);
    const PaperColumns columns(rows.front().fields, typesColumn,
                               {"Year", "country"});
    Tally tally({"year", "country"});
    for (std::size_t r = 1; r < rows.size(); ++r) {
      std::string problem;
      const auto actors = columns.Actors(rows[r], DefaultActorMap(), problem);
      EXPECT_EQ(problem, "");
      tally.Add(columns.Group(rows[r]), actors);
    }
    return tally;
  };
  std::vector<std::string> want;
  for (const auto& [group, cells] : expected) {
    std::string text = group[0] + " " + group[1] + " ";
    // This is the order of a tally row: UI UG IG UIG U I G other, then unplaced.
    for (const Cell cell : {kUI, kUG, kIG, kUIG, kU, kI, kG, kOther}) {
      text += std::to_string(cells[cell]) + " ";
    }
    want.push_back(text + "0 ");
  }
  // Sorted with the years as numbers: 10 before 1999.
  EXPECT_EQ(want.front().substr(0, 3), "10 ");
  // Whole rows are compared in turn, so the groups must also come in Tally's order.
  EXPECT_EQ(RowTexts(count(flags, ',', std::nullopt)), want);

  // With types, the untyped papers move from other to unplaced.
  const std::vector<std::string> byTypes = RowTexts(count(typed, ';', "TYPES"));
  ASSERT_EQ(byTypes.size(), want.size());
  int unplaced = 0;
  for (const std::string& row : byTypes) {
    // The search starts at size()-2 to skip the trailing space and find the space before the last
    // field. For "... 0 7 " this reads 7.
    unplaced += std::stoi(row.substr(row.rfind(' ', row.size() - 2) + 1));
  }
  // About 300 of the 3000 papers should be untyped, so more than 200 must be unplaced.
  EXPECT_GT(unplaced, 200);
}

// Groups are kept apart whatever their values: "nan" is a word, not a number
// that would compare with none and fold into a neighbour.
TEST(Records, KeepsEveryGroupApartInItsOrder) {
  Tally tally({"year"});
  for (const char* year :
       {"2021", "nan", "2020", "", "NaN", "inf", "2020.0", "2020", "b", "a"}) {
    tally.Add({year}, kActorU);
  }
  std::string order;
  for (const Record& row : tally.Rows()) order += "[" + row.fields[0] + "]";
  // Numbers come first in numeric order, with "2020" and "2020.0" kept as two groups and the two
  // "2020" rows joined. Words follow in byte order, upper case first, and the empty group comes
  // last.
  EXPECT_EQ(order, "[2020][2020.0][2021][NaN][a][b][inf][nan][]");
  // A group name with a leading space is refused, as is one that matches the unplaced column in
  // any case.
  EXPECT_THROW(Tally({"year", " g"}), FileError);
  EXPECT_THROW(Tally({"Unplaced"}), FileError);
}

TEST(Records, FourActorsByFlagOrMappedType) {
  // Each letter takes the bit of its place in the letters: U 1, I 2, G 4, P 8. A lower-case "p" is
  // accepted, so education, company and nonprofit give 0b1011.
  ActorMap map = DefaultActorMap("UIGP");
  AddMapping(map, "nonprofit=p", "UIGP");
  EXPECT_EQ(ActorsOfTypes("education;nonprofit;company", map), 0b1011u);
  EXPECT_THROW(AddMapping(map, "x=Q", "UIGP"), FileError);
  // With "GPU", U is third, so education maps to 0b100.
  EXPECT_EQ(DefaultActorMap("GPU").at("education"), 0b100u);

  PaperColumns columns({"year", "U", "I", "G", "P"}, std::nullopt, {"year"},
                       "UIGP");
  Tally tally({"year"}, "UIGP");
  std::string problem;
  // Two rows carry U and P, and one carries no flag.
  for (const auto& flags : {std::vector<std::string>{"2020", "1", "", "", "x"},
                            {"2020", "", "", "", ""},
                            {"2020", "1", "", "", "x"}}) {
    Record row;
    row.fields = flags;
    tally.Add(columns.Group(row), columns.Actors(row, map, problem));
  }
  EXPECT_EQ(problem, "");
  const std::vector<std::string> header = tally.Header();
  // 18 columns: one group, sixteen cells for the fifteen non-empty mixes of four actors plus
  // other, and unplaced.
  ASSERT_EQ(header.size(), 18u);
  EXPECT_EQ(header[7], "UP");
  EXPECT_EQ(header[16], "other");
  const std::vector<Record> rows = tally.Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].fields[7], "2");   // UP
  EXPECT_EQ(rows[0].fields[16], "1");  // other
  // A group named like a cell column is refused.
  EXPECT_THROW(Tally({"UP"}, "UIGP"), FileError);
}

TEST(Records, SaysWhyAPaperCannotBeRead) {
  const PaperColumns columns({"U", "I", "G", "year"}, std::nullopt, {"year"});
  const auto problem = [&](std::vector<std::string> fields) {
    std::string why;
    columns.Actors({std::move(fields), 7, {}}, DefaultActorMap(), why);
    return why;
  };
  // The problem is written into the string argument, not thrown. The message lists the spellings
  // that read.
  EXPECT_EQ(problem({"1", "2", "0", "2001"}),
            "the flag I is \"2\"; write 1 or 0, yes or no, true or false, x "
            "or nothing");
  EXPECT_EQ(problem({"1", "0"}), "it has 2 fields where the header row has 4");
  EXPECT_EQ(problem({"1", "0", "x", "2001"}), "");
  // The constructor throws when a flag column is missing, when a group column is missing, or when
  // the named types column is missing.
  EXPECT_THROW(PaperColumns({"U", "I", "year"}, std::nullopt, {}), FileError);
  EXPECT_THROW(PaperColumns({"U", "I", "G"}, std::nullopt, {"year"}),
               FileError);
  EXPECT_THROW(PaperColumns({"year"}, "types", {}), FileError);
}

// Small works in OpenAlex's documented shape.
class OpenAlex : public testing::Test {
 protected:
  // The process id in the folder's name keeps test processes running at once apart. TearDown
  // removes the folder with every file written.
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("quindle-openalex-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = (folder_ / name).string();
    // A name ending in .gz is written compressed through zlib, so the same text also tests the
    // compressed read.
    if (name.ends_with(".gz")) {
      gzFile file = gzopen(path.c_str(), "wb");
      gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
      gzclose(file);
    } else {
      std::ofstream(path, std::ios::binary) << text;
    }
    return path;
  }

  // problems_ is cleared on each call, so it holds only this count's problems. summary_ keeps the
  // summary CountWorks returns.
  std::vector<std::string> Count(const std::vector<std::string>& paths,
                                 WorkRules rules) {
    Tally tally(rules.by);
    problems_.clear();
    summary_ = CountWorks(
        paths, rules, tally,
        [&](const std::string& where, const std::string& why) {
          // where holds the path and line, so the kept text starts with the file name, e.g.
          // "works.jsonl:5 ".
          problems_.push_back(where.substr(where.rfind('/') + 1) + " " + why);
        });
    return RowTexts(tally);
  }

  std::filesystem::path folder_;
  std::vector<std::string> problems_;
  WorkSummary summary_;
};

const char* kWorks =
    "{\"id\":\"W1\",\"type\":\"article\",\"publication_year\":2020,"
    "\"abstract_inverted_index\":{\"We\":[0],\"count\":[1]},"
    "\"authorships\":[{\"institutions\":[{\"type\":\"education\","
    "\"country_code\":\"NL\"},{\"type\":\"company\",\"country_code\":\"DE\"}]},"
    "{\"institutions\":[{\"type\":\"education\",\"country_code\":\"NL\"}]}]}\n"
    "{\"id\":\"W2\",\"type\":\"review\",\"publication_year\":2021,"
    "\"authorships\":[{\"institutions\":[{\"type\":\"government\","
    "\"country_code\":\"NL\"}]}]}\r\n"
    "\n"
    "{\"id\":\"W3\",\"type\":\"article\",\"publication_year\":2020,"
    "\"authorships\":[]}\n"
    "{\"id\":\"W4\", broken\n"
    "{\"id\":\"W5\",\"type\":\"article\",\"publication_year\":2020,"
    "\"authorships\":[{\"institutions\":[{\"type\":\"healthcare\","
    "\"country_code\":null},{\"type\":null}]}]}\n";

TEST_F(OpenAlex, CountsWorksByYearFromJsonLinesPlainAndCompressed) {
  // W1 counts once as UI although its education institution appears twice. W5's healthcare maps to
  // no actor, so W5 is other. W3 has no authorships, so it is unplaced. The broken W4 lands
  // unplaced in the empty group.
  const std::vector<std::string> expected = {
      // year, UI UG IG UIG U I G other, unplaced
      "2020 1 0 0 0 0 0 0 1 1 ",  // W1 UI, W5 other, W3 no typed institution
      "2021 0 0 0 0 0 0 1 0 0 ",
      " 0 0 0 0 0 0 0 0 1 ",  // the broken line
  };
  EXPECT_EQ(Count({Write("works.jsonl", kWorks)}, {}), expected);
  EXPECT_EQ(problems_.size(), 1u);
  EXPECT_EQ(problems_[0].substr(0, 14), "works.jsonl:5 ");
  EXPECT_EQ(Count({Write("works.jsonl.gz", kWorks)}, {}), expected);
}

// W1 counts as UI in both DE and NL. W3 and W5 have no country and W4 cannot be read, so all three
// are unplaced in the empty group.
TEST_F(OpenAlex, CountsAWorkInEachOfItsCountries) {
  WorkRules rules;
  rules.by = {"country"};
  EXPECT_EQ(Count({Write("works.jsonl", kWorks)}, rules),
            (std::vector<std::string>{"DE 1 0 0 0 0 0 0 0 0 ",
                                      "NL 1 0 0 0 0 0 1 0 0 ",
                                      " 0 0 0 0 0 0 0 0 3 "}));
  // W3 and W5 have no country, W4 is broken.
  EXPECT_EQ(problems_.size(), 3u);
}

// International co-authorship as a fourth actor: F is present on a work
// with an institution outside the home country.
TEST_F(OpenAlex, CountsWorksFromAbroadAsTheActorF) {
  WorkRules rules;
  rules.map = DefaultActorMap("UIGF");
  rules.home = "NL";
  // 0b1000 is F's bit, the fourth letter of "UIGF".
  rules.foreign = 0b1000;
  Tally tally({"publication_year"}, "UIGF");
  CountWorks({Write("works.jsonl", kWorks)}, rules, tally,
             [](const std::string&, const std::string&) {});
  const std::vector<std::string> header = tally.Header();
  std::vector<std::string> present;
  for (const Record& row : tally.Rows()) {
    for (std::size_t c = 1; c < row.fields.size(); ++c) {
      if (row.fields[c] != "0") {
        present.push_back(row.fields[0] + " " + header[c] + "=" +
                          row.fields[c]);
      }
    }
  }
  // W1 has a company in Germany; W2 and W5 lie at home, or nowhere known.
  EXPECT_EQ(present, (std::vector<std::string>{"2020 UIF=1", "2020 other=1",
                                               "2020 unplaced=1", "2021 G=1",
                                               " unplaced=1"}));
}

TEST_F(OpenAlex, ReadsAPageOfApiResultsOnOneLineOrMany) {
  // The page is one JSON object with its works under "results". It is read both as written and
  // with every line break erased. "Company" still maps to I.
  const std::string page =
      "{\n  \"meta\": {\"count\": 2},\n  \"results\": [\n"
      "    {\"type\": \"article\", \"publication_year\": 2019, "
      "\"authorships\": "
      "[{\"institutions\": [{\"type\": \"education\"}, {\"type\": "
      "\"government\"}]}]},\n"
      "    {\"type\": \"article\", \"publication_year\": 2019, "
      "\"authorships\": "
      "[{\"institutions\": [{\"type\": \"Company\"}]}]}\n  ]\n}\n";
  std::string oneLine = page;
  std::erase(oneLine, '\n');
  for (const std::string& text : {page, oneLine}) {
    EXPECT_EQ(Count({Write("page.json", text)}, {}),
              (std::vector<std::string>{"2019 0 1 0 0 0 1 0 0 0 "}));
    EXPECT_EQ(problems_.size(), 0u);
  }
}

// The packages' entry point gives what the tool writes, counts and figures,
// and its summary.
TEST(OpenAlexTable, CountsAndComputesAsTheToolDoes) {
  const std::string data = QUINDLE_TEST_DATA "/openalex/";
  WorkRules rules;
  const WorkTable table =
      CountWorkTable({data + "works.jsonl"}, rules, "quindle_openalex");
  std::string csv = HeaderLine(table.layout, Format::kCsv);
  for (std::size_t r = 0; r < table.rows.size(); ++r) {
    AppendRow(csv, table.rows[r], table.layout, table.outcomes[r],
              Format::kCsv);
  }
  // Binary mode compares the file byte for byte, line ends included.
  std::ifstream expected(data + "works.out.csv", std::ios::binary);
  EXPECT_EQ(csv, std::string(std::istreambuf_iterator<char>(expected), {}));
  EXPECT_FALSE(table.complete);  // one work has no typed institution
  EXPECT_EQ(table.summary.worksRead, 9);
  EXPECT_EQ(table.summary.counted, 8);
  EXPECT_EQ(table.summary.retypedFromWorks, 2);
  EXPECT_EQ(table.summaryText.substr(0, 30), "quindle_openalex: 1 file, 9 wo");
  EXPECT_TRUE(table.problems.empty());

  // Adding the institutions file makes the same works give a complete table.
  rules.institutions = {data + "institutions.json"};
  EXPECT_TRUE(CountWorkTable({data + "works.jsonl"}, rules, "quindle_openalex")
                  .complete);
  // A path written "a..b" is refused with FileError.
  rules.by = {"a..b"};
  EXPECT_THROW(CountWorkTable({data + "works.jsonl"}, rules, "x"), FileError);
}

// A path at which no work has a value would give one group of nothing but
// unplaced works: refused, naming the path in the caller's words.
TEST(OpenAlexTable, RefusesAPathNoWorkHas) {
  const std::string data = QUINDLE_TEST_DATA "/openalex/";
  WorkRules rules;
  rules.by = {"no_such_field"};
  // "{path}" is replaced by the path, so the error names it in the caller's words. rfind at 0
  // tests for a prefix.
  rules.words.byPath = "by=\"{path}\"";
  try {
    CountWorkTable({data + "works.jsonl"}, rules, "x");
    ADD_FAILURE() << "counted";
  } catch (const FileError& error) {
    EXPECT_EQ(std::string(error.what())
                  .rfind("by=\"no_such_field\": none of the 9 works read has a "
                         "group (",
                         0),
              0u)
        << error.what();
  }
  // Texts that are no works are named in one warning.
  rules.by = {"publication_year"};
  const WorkTable table =
      CountWorkTable({data + "works-broken.jsonl"}, rules, "x");
  EXPECT_EQ(table.problemCount, 4);
  // The warning starts with the count of problems and then lists the first problem.
  EXPECT_EQ(table.problemsWarning.rfind(
                "4 texts could not be counted in full and are counted as "
                "unplaced:\n" +
                    table.problems.front() + "\n",
                0),
            0u)
      << table.problemsWarning;
}

// Tables of other actors: one count a subset of them and unplaced, F
// present on works with an institution abroad.
TEST(OpenAlexTable, CountsOtherActorsAndWorksFromAbroad) {
  const std::string data = QUINDLE_TEST_DATA "/openalex/";
  WorkRules rules;
  // HomeCountry upper-cases "nl". A three-letter code such as "NLD" is refused.
  rules.home = HomeCountry("nl", "--foreign {code}");
  EXPECT_EQ(rules.home, "NL");
  // true appends F to the letters.
  const std::string letters = WorkActors("UIG", true);
  EXPECT_EQ(letters, "UIGF");
  rules.map = DefaultActorMap(letters);
  rules.foreign = 1u << letters.find('F');
  const WorkTable table =
      CountWorkTable({data + "works.jsonl"}, rules, "x", {}, letters);
  // One group column, sixteen cells for four actors, and unplaced.
  EXPECT_EQ(table.layout.header.size(), 1u + 16u + 1u);
  EXPECT_TRUE(table.outcomes.empty());
  EXPECT_THROW(HomeCountry("NLD", "foreign=\"{code}\""), FileError);
}

}  // namespace
}  // namespace quindle::tables
