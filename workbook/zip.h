// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The zip archive a workbook is: its parts one after another, each deflated
// by zlib or stored as it is, and the directory at the end. Written front to
// back, so that a part can be written as it comes, without seeking: a
// deflated part's CRC and sizes then follow its data. A stored part is held
// whole until its end instead, so that its sizes come before it: a reader
// that reads the archive front to back has no other way to find a stored
// part's end. Every part bears the same date, 1 January 1980, so that the
// same parts make the same bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quindle::tables {

class ZipWriter {
 public:
  // Takes the archive's bytes as they are made; throws to stop the writing.
  using Sink = std::function<void(std::string_view bytes)>;

  enum class Method : std::uint16_t { kStored = 0, kDeflated = 8 };

  // The largest size or offset the archive's 32-bit fields hold: all ones
  // would tell a reader to look for the 64-bit fields of ZIP64, which are
  // not written.
  static constexpr std::uint64_t kLimit = 0xFFFFFFFE;

  // Every size and offset must stay within `limit` (a smaller one than
  // kLimit lets the tests reach it), or AddPart, Write, EndPart or Close
  // throws std::runtime_error, saying why, having handed nothing beyond the
  // limit to the sink. kDeflated needs zlib (CanDeflate()).
  explicit ZipWriter(Sink sink, Method method, std::uint64_t limit = kLimit);
  ~ZipWriter();
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;

  // A part whose bytes are whole: its CRC and sizes come before them.
  void AddPart(const std::string& name, std::string_view bytes);
  // A part written in pieces, from BeginPart to EndPart.
  void BeginPart(const std::string& name);
  void Write(std::string_view bytes);
  void EndPart();
  // Writes the directory; nothing may follow.
  void Close();

  // Whether this build has zlib for kDeflated (the page has not).
  static bool CanDeflate();
  // The method a workbook's parts are written with: deflated where zlib is
  // compiled in, stored otherwise.
  static Method WorkbookMethod();

 private:
  struct Part {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t compressed = 0, size = 0, offset = 0;
    bool described = false;  // its CRC and sizes follow its data
  };
  class Coder;

  void Fits(std::uint64_t value) const;
  void FitsUnpacked(std::uint64_t size) const;
  void Header(const Part& part, bool known);
  void LocalHeader(Part& part, bool described);
  void Flush();

  Sink sink_;
  Method method_;
  std::uint64_t limit_;
  std::string buffer_;         // bytes made and not yet handed to the sink
  std::uint64_t written_ = 0;  // bytes handed to the sink
  std::vector<Part> parts_;
  Part current_;
  std::unique_ptr<Coder> coder_;  // current_'s, between BeginPart and EndPart
  std::string held_;              // current_'s bytes, when stored
  std::uint64_t start_ = 0;       // where current_'s data starts
};

}  // namespace quindle::tables
