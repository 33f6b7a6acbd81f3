// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The workbook's zip archive read back field by field: every part's local
// header against its directory entry, its data inflated by zlib and checked
// against its CRC and sizes, the data descriptor of a part written in
// pieces; and the 4 GiB rule, reached through a smaller limit.
#include "workbook/zip.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace quindle::tables {
namespace {

using Method = ZipWriter::Method;

std::uint32_t Get16(const std::string& zip, std::size_t at) {
  EXPECT_LE(at + 2, zip.size());
  if (at + 2 > zip.size()) return 0;
  return static_cast<unsigned char>(zip[at]) |
         static_cast<unsigned char>(zip[at + 1]) << 8;
}
std::uint32_t Get32(const std::string& zip, std::size_t at) {
  return Get16(zip, at) | Get16(zip, at + 2) << 16;
}

std::string Inflated(const std::string& data, std::size_t expected) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -15), Z_OK);
  std::string out(expected + 1, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END) << (z.msg ? z.msg : "");
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

struct Entry {
  std::string name;
  std::string bytes;  // unpacked
  std::uint32_t crc = 0;
  std::uint32_t method = 0;
  bool described = false;
};

// Every part of `zip`, checked as a reader that starts at the directory
// and one that reads front to back would each find it.
std::vector<Entry> Read(const std::string& zip) {
  std::vector<Entry> entries;
  if (zip.size() < 22) {
    ADD_FAILURE() << "too short for a zip archive";
    return entries;
  }
  const std::size_t end = zip.size() - 22;
  EXPECT_EQ(Get32(zip, end), 0x06054B50u) << "no comment, so the end record";
  const std::uint32_t count = Get16(zip, end + 10);
  EXPECT_EQ(Get16(zip, end + 8), count);
  const std::uint32_t directorySize = Get32(zip, end + 12);
  std::size_t at = Get32(zip, end + 16);
  EXPECT_EQ(at + directorySize, end) << "the directory ends at the end record";
  std::size_t next = 0;  // where the next local header must start
  for (std::uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(Get32(zip, at), 0x02014B50u);
    Entry e;
    const std::uint32_t flags = Get16(zip, at + 8);
    e.method = Get16(zip, at + 10);
    EXPECT_EQ(Get16(zip, at + 12), 0u) << "00:00:00";
    EXPECT_EQ(Get16(zip, at + 14), (1u << 5) | 1) << "1980-01-01";
    e.crc = Get32(zip, at + 16);
    const std::uint32_t compressed = Get32(zip, at + 20);
    const std::uint32_t size = Get32(zip, at + 24);
    const std::uint32_t nameSize = Get16(zip, at + 28);
    EXPECT_EQ(Get16(zip, at + 30) + Get16(zip, at + 32), 0u) << "no extras";
    const std::size_t local = Get32(zip, at + 42);
    e.name = zip.substr(at + 46, nameSize);
    at += 46 + nameSize;

    EXPECT_EQ(local, next) << e.name << ": parts follow one another";
    EXPECT_EQ(Get32(zip, local), 0x04034B50u) << e.name;
    EXPECT_EQ(Get16(zip, local + 6), flags) << e.name;
    EXPECT_EQ(Get16(zip, local + 8), e.method) << e.name;
    EXPECT_EQ(zip.substr(local + 30, Get16(zip, local + 26)), e.name);
    e.described = flags == 8;
    EXPECT_TRUE(flags == 0 || flags == 8) << e.name;
    // Before its data, a part's CRC and sizes, unless a descriptor follows.
    for (const auto& [offset, value] :
         {std::pair{14, e.crc}, {18, compressed}, {22, size}}) {
      EXPECT_EQ(Get32(zip, local + offset), e.described ? 0 : value)
          << e.name << " at " << offset;
    }
    const std::size_t data = local + 30 + nameSize + Get16(zip, local + 28);
    const std::string packed = zip.substr(data, compressed);
    next = data + compressed;
    if (e.described) {
      EXPECT_EQ(Get32(zip, next), 0x08074B50u) << e.name;
      EXPECT_EQ(Get32(zip, next + 4), e.crc) << e.name;
      EXPECT_EQ(Get32(zip, next + 8), compressed) << e.name;
      EXPECT_EQ(Get32(zip, next + 12), size) << e.name;
      next += 16;
    }
    if (e.method == 8) {
      e.bytes = Inflated(packed, size);
    } else {
      EXPECT_EQ(e.method, 0u) << e.name;
      e.bytes = packed;
    }
    EXPECT_EQ(e.bytes.size(), size) << e.name;
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(e.bytes.data()),
                    static_cast<uInt>(e.bytes.size())),
              e.crc)
        << e.name;
    entries.push_back(std::move(e));
  }
  EXPECT_EQ(next, Get32(zip, end + 16)) << "the directory follows the parts";
  return entries;
}

std::string Random(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(random());
  return text;
}

// Text as a sheet has it: long repeats, numbers that differ.
std::string SheetLike(std::size_t rows) {
  std::string text;
  std::mt19937 random(7);
  for (std::size_t r = 2; r < rows + 2; ++r) {
    text += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" +
            std::to_string(r) + "\"><v>" + std::to_string(random() % 3000) +
            "</v></c></row>";
  }
  return text;
}

struct Part {
  std::string name;
  std::string bytes;
  std::size_t pieceSize;  // 0: whole, through AddPart
};

// Writes `parts` and returns the archive, its bytes counted as the sink
// takes them in `handed`.
std::string Write(Method method, const std::vector<Part>& parts,
                  std::uint64_t limit = ZipWriter::kLimit,
                  std::uint64_t* handed = nullptr) {
  std::string zip;
  ZipWriter writer([&](std::string_view b) { zip += b; }, method, limit);
  const auto count = [&] {
    if (handed) *handed = zip.size();
  };
  try {
    for (const Part& part : parts) {
      if (part.pieceSize == 0) {
        writer.AddPart(part.name, part.bytes);
        continue;
      }
      writer.BeginPart(part.name);
      for (std::size_t at = 0; at < part.bytes.size(); at += part.pieceSize) {
        writer.Write(std::string_view(part.bytes).substr(at, part.pieceSize));
      }
      writer.EndPart();
    }
    writer.Close();
  } catch (...) {
    count();
    throw;
  }
  count();
  return zip;
}

std::vector<Part> Parts() {
  return {
      {"[Content_Types].xml", "<Types/>", 0},
      {"empty", "", 0},
      {"xl/worksheets/sheet1.xml", SheetLike(20000), 4096},
      {"one byte at a time", "123456789", 1},
      {"noise", Random(200000, 3), 65537},
      {"empty in pieces", "", 5},
      {"xl/workbook.xml", SheetLike(50), 0},
  };
}

class ZipMethods : public testing::TestWithParam<Method> {};

TEST_P(ZipMethods, EveryPartReadsBackWhole) {
  const std::vector<Part> parts = Parts();
  const std::string zip = Write(GetParam(), parts);
  const std::vector<Entry> entries = Read(zip);
  ASSERT_EQ(entries.size(), parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    SCOPED_TRACE(parts[i].name);
    EXPECT_EQ(entries[i].name, parts[i].name);
    EXPECT_EQ(entries[i].bytes, parts[i].bytes);
    EXPECT_EQ(entries[i].method, static_cast<std::uint32_t>(GetParam()));
    // Only a deflated part written in pieces has its sizes after it.
    EXPECT_EQ(entries[i].described,
              GetParam() == Method::kDeflated && parts[i].pieceSize > 0);
  }
  // zip's CRC-32, whoever computes it.
  EXPECT_EQ(entries[3].crc, 0xCBF43926u);
  EXPECT_EQ(entries[1].crc, 0u);
  // The same parts, the same bytes.
  EXPECT_EQ(Write(GetParam(), parts), zip);
}

TEST_P(ZipMethods, AnArchiveAtTheLimitIsWrittenAndOnePastItRefused) {
  // Parts that no archive of them is smaller than, so that only the
  // archive's size reaches the limit.
  const std::vector<Part> parts = {
      {"[Content_Types].xml", "<Types/>", 0},
      {"noise", Random(150000, 5), 4096},
      {"more noise", Random(100000, 9), 0},
      {"xl/workbook.xml", SheetLike(50), 0},
  };
  const std::uint64_t size = Write(GetParam(), parts).size();
  EXPECT_EQ(Write(GetParam(), parts, size).size(), size);
  std::uint64_t handed = 0;
  try {
    Write(GetParam(), parts, size - 1, &handed);
    ADD_FAILURE() << "not refused";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()),
              "a workbook cannot be larger than 4 GiB; write CSV or JSON "
              "Lines instead.");
  }
  EXPECT_LE(handed, size - 1);

  // Refused within the parts too, not only at the directory: nothing past
  // the limit reaches the sink.
  for (const std::uint64_t limit :
       {std::uint64_t{0}, std::uint64_t{100}, std::uint64_t{70000}, size / 2}) {
    SCOPED_TRACE(limit);
    EXPECT_THROW(Write(GetParam(), parts, limit, &handed), std::runtime_error);
    EXPECT_LE(handed, limit);
  }
}

INSTANTIATE_TEST_SUITE_P(Zip, ZipMethods,
                         testing::Values(Method::kDeflated, Method::kStored),
                         [](const auto& info) {
                           return info.param == Method::kDeflated
                                      ? std::string("Deflated")
                                      : std::string("Stored");
                         });

TEST(Zip, APartPastTheLimitUnpackedIsRefusedHoweverSmallDeflated) {
  // Deflated, these zeros take a few kilobytes; unpacked they pass the
  // limit, which the directory's 32-bit size of a part stands for.
  const std::uint64_t limit = 1 << 20;
  const std::string zeros(limit, '\0');
  EXPECT_NO_THROW(Write(Method::kDeflated, {{"zeros", zeros, 1 << 16}}, limit));
  EXPECT_NO_THROW(Write(Method::kDeflated, {{"zeros", zeros, 0}}, limit));
  for (const std::size_t pieceSize : {std::size_t{1 << 16}, std::size_t{0}}) {
    std::uint64_t handed = 0;
    try {
      Write(Method::kDeflated, {{"zeros", zeros + "0", pieceSize}}, limit,
            &handed);
      ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()),
                "a part of a workbook cannot pass 4 GiB unpacked; write CSV "
                "or JSON Lines instead.");
    }
    EXPECT_LE(handed, limit);
  }
}

TEST(Zip, DeflatesWhatRepeatsAndStoresAsIs) {
  const std::string text = SheetLike(20000);
  const std::string deflated =
      Write(Method::kDeflated, {{"sheet.xml", text, 4096}});
  const std::string stored =
      Write(Method::kStored, {{"sheet.xml", text, 4096}});
  EXPECT_LT(deflated.size() * 5, text.size());
  // The local header and the directory entry, each with the name, and the
  // end record.
  EXPECT_EQ(stored.size(), text.size() + (30 + 9) + (46 + 9) + 22);
}

TEST(Zip, TheDirectoryCountsAtMost65534Parts) {
  std::vector<Part> parts(65534, Part{"p", "", 0});
  EXPECT_EQ(Read(Write(Method::kStored, parts)).size(), parts.size());
  parts.push_back(parts.back());
  EXPECT_THROW(Write(Method::kStored, parts), std::runtime_error);
}

TEST(Zip, AWorkbookIsDeflatedWhereZlibIs) {
  EXPECT_TRUE(ZipWriter::CanDeflate());
  EXPECT_EQ(ZipWriter::WorkbookMethod(), Method::kDeflated);
}

}  // namespace
}  // namespace quindle::tables
