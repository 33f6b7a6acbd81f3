// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "workbook/zip.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#ifdef QUINDLE_WORKBOOK_ZLIB
#include <zlib.h>
#else
#include <array>
#endif

namespace quindle::tables {
namespace {

// Bytes gathered before they go to the sink.
constexpr std::size_t kFlushBytes = 1 << 16;
// The directory's count of parts is 16 bits, all ones meaning ZIP64.
constexpr std::size_t kMostParts = 0xFFFE;
#ifdef QUINDLE_WORKBOOK_ZLIB
// zlib counts in 32 bits: longer texts go in pieces.
constexpr std::size_t kPieceBytes = 1 << 30;
#endif

// The CRC-32 of zip files of `bytes`, continuing `crc` (0 at first).
std::uint32_t Crc32(std::uint32_t crc, std::string_view bytes) {
#ifdef QUINDLE_WORKBOOK_ZLIB
  while (!bytes.empty()) {
    const std::size_t n = std::min(bytes.size(), kPieceBytes);
    crc = static_cast<std::uint32_t>(
        crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()),
              static_cast<uInt>(n)));
    bytes.remove_prefix(n);
  }
  return crc;
#else
  // The page has no zlib: reflected, polynomial 0xEDB88320, a byte at a
  // time.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (const char ch : bytes) {
    crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
#endif
}

void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint64_t v) {
  Put16(out, static_cast<std::uint32_t>(v & 0xFFFF));
  Put16(out, static_cast<std::uint32_t>((v >> 16) & 0xFFFF));
}

}  // namespace

// A part's bytes deflated as they come, appended to `out`, with their CRC.
class ZipWriter::Coder {
 public:
  explicit Coder(std::string& out) : out_(out) {
#ifdef QUINDLE_WORKBOOK_ZLIB
    // Raw deflate (negative window bits: zip has its own CRC), zlib's
    // default level.
    const int status = deflateInit2(&z_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15,
                                    8, Z_DEFAULT_STRATEGY);
    if (status != Z_OK) {
      throw std::runtime_error(std::string("cannot compress: ") +
                               zError(status));
    }
#else
    static_cast<void>(out_);
    throw std::logic_error("this build has no zlib to deflate with");
#endif
  }
#ifdef QUINDLE_WORKBOOK_ZLIB
  ~Coder() { deflateEnd(&z_); }
#endif
  Coder(const Coder&) = delete;
  Coder& operator=(const Coder&) = delete;

  void Write(std::string_view bytes) {
    crc_ = Crc32(crc_, bytes);
#ifdef QUINDLE_WORKBOOK_ZLIB
    while (!bytes.empty()) {
      const std::size_t n = std::min(bytes.size(), kPieceBytes);
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
      z_.avail_in = static_cast<uInt>(n);
      Deflate(Z_NO_FLUSH);
      bytes.remove_prefix(n);
    }
#endif
  }

  void Finish() {
#ifdef QUINDLE_WORKBOOK_ZLIB
    Deflate(Z_FINISH);
#endif
  }

  std::uint32_t crc() const { return crc_; }

 private:
#ifdef QUINDLE_WORKBOOK_ZLIB
  // Runs zlib over its input, and to the stream's end for Z_FINISH, into
  // out_.
  void Deflate(int flush) {
    int status = Z_OK;
    do {
      const std::size_t before = out_.size();
      out_.resize(before + kFlushBytes);
      z_.next_out = reinterpret_cast<Bytef*>(out_.data() + before);
      z_.avail_out = static_cast<uInt>(kFlushBytes);
      status = deflate(&z_, flush);
      out_.resize(out_.size() - z_.avail_out);
      if (status == Z_STREAM_ERROR) {
        throw std::runtime_error("cannot compress: zlib's state is broken");
      }
    } while (flush == Z_FINISH ? status != Z_STREAM_END
                               : z_.avail_in > 0 || z_.avail_out == 0);
  }

  z_stream z_{};
#endif
  std::string& out_;
  std::uint32_t crc_ = 0;
};

ZipWriter::ZipWriter(Sink sink, Method method, std::uint64_t limit)
    : sink_(std::move(sink)), method_(method), limit_(limit) {
  if (method == Method::kDeflated && !CanDeflate()) {
    throw std::logic_error("this build has no zlib to deflate with");
  }
}

ZipWriter::~ZipWriter() = default;

bool ZipWriter::CanDeflate() {
#ifdef QUINDLE_WORKBOOK_ZLIB
  return true;
#else
  return false;
#endif
}

ZipWriter::Method ZipWriter::WorkbookMethod() {
  return CanDeflate() ? Method::kDeflated : Method::kStored;
}

void ZipWriter::AddPart(const std::string& name, std::string_view bytes) {
  FitsUnpacked(bytes.size());
  // Stored bytes go to the sink as they are, never copied: in the page a
  // sheet is held whole.
  std::string deflated;
  std::uint32_t crc = 0;
  if (method_ == Method::kStored) {
    crc = Crc32(0, bytes);
  } else {
    Coder coder(deflated);
    coder.Write(bytes);
    coder.Finish();
    crc = coder.crc();
  }
  const std::string_view data =
      method_ == Method::kStored ? bytes : std::string_view(deflated);
  Part part{name, crc, data.size(), bytes.size(), 0, false};
  LocalHeader(part, false);
  Flush();
  Fits(written_ + data.size());
  if (!data.empty()) {
    sink_(data);
    written_ += data.size();
  }
  parts_.push_back(std::move(part));
}

void ZipWriter::BeginPart(const std::string& name) {
  current_ = Part{name, 0, 0, 0, 0, true};
  if (method_ == Method::kStored) {
    held_.clear();
    return;
  }
  LocalHeader(current_, true);
  coder_ = std::make_unique<Coder>(buffer_);
  start_ = written_ + buffer_.size();
}

void ZipWriter::Write(std::string_view bytes) {
  current_.size += bytes.size();
  FitsUnpacked(current_.size);
  if (method_ == Method::kStored) {
    held_ += bytes;
    return;
  }
  coder_->Write(bytes);
  if (buffer_.size() >= kFlushBytes) Flush();
}

void ZipWriter::EndPart() {
  if (method_ == Method::kStored) {
    const std::string held = std::move(held_);
    held_ = std::string();
    AddPart(current_.name, held);
    return;
  }
  coder_->Finish();
  current_.crc = coder_->crc();
  coder_.reset();
  current_.compressed = written_ + buffer_.size() - start_;
  Put32(buffer_, 0x08074B50);  // the part's data descriptor
  Put32(buffer_, current_.crc);
  Put32(buffer_, current_.compressed);
  Put32(buffer_, current_.size);
  Flush();
  parts_.push_back(std::move(current_));
}

void ZipWriter::Close() {
  if (parts_.size() > kMostParts) {
    throw std::runtime_error("a workbook cannot hold more than 65,534 parts.");
  }
  const std::uint64_t directory = written_ + buffer_.size();
  for (const Part& part : parts_) {
    Put32(buffer_, 0x02014B50);
    Put16(buffer_, 20);  // made by: version 2.0
    Header(part, true);
    Put16(buffer_, 0);  // no comment
    Put16(buffer_, 0);  // disk 0
    Put16(buffer_, 0);  // attributes
    Put32(buffer_, 0);
    Put32(buffer_, part.offset);
    buffer_ += part.name;
  }
  const std::uint64_t end = written_ + buffer_.size();
  Put32(buffer_, 0x06054B50);
  Put16(buffer_, 0);  // this disk, and the directory's
  Put16(buffer_, 0);
  Put16(buffer_, static_cast<std::uint32_t>(parts_.size()));
  Put16(buffer_, static_cast<std::uint32_t>(parts_.size()));
  Put32(buffer_, end - directory);
  Put32(buffer_, directory);
  Put16(buffer_, 0);  // no comment
  Flush();
}

// The whole archive stays within the limit, and so does every size and
// offset in it.
void ZipWriter::Fits(std::uint64_t value) const {
  if (value > limit_) {
    throw std::runtime_error(
        "a workbook cannot be larger than 4 GiB; write CSV or JSON Lines "
        "instead.");
  }
}

// A part unpacked too: its size is written in 32 bits as well.
void ZipWriter::FitsUnpacked(std::uint64_t size) const {
  if (size > limit_) {
    throw std::runtime_error(
        "a part of a workbook cannot pass 4 GiB unpacked; write CSV or JSON "
        "Lines instead.");
  }
}

// The fields a local header and a directory entry share, from the version
// needed on. `known`: the CRC and sizes are written here, not only after the
// data.
void ZipWriter::Header(const Part& part, bool known) {
  Put16(buffer_, 20);
  Put16(buffer_, part.described ? 8 : 0);  // flags: a data descriptor follows
  Put16(buffer_, static_cast<std::uint32_t>(method_));
  Put16(buffer_, 0);                        // 00:00:00
  Put16(buffer_, (0 << 9) | (1 << 5) | 1);  // 1980-01-01
  Put32(buffer_, known ? part.crc : 0);
  Put32(buffer_, known ? part.compressed : 0);
  Put32(buffer_, known ? part.size : 0);
  Put16(buffer_, static_cast<std::uint32_t>(part.name.size()));
  Put16(buffer_, 0);  // no extra field
}

void ZipWriter::LocalHeader(Part& part, bool described) {
  part.offset = written_ + buffer_.size();
  part.described = described;
  Put32(buffer_, 0x04034B50);
  Header(part, !described);
  buffer_ += part.name;
}

void ZipWriter::Flush() {
  Fits(written_ + buffer_.size());
  if (buffer_.empty()) return;
  sink_(buffer_);
  written_ += buffer_.size();
  buffer_.clear();
}

}  // namespace quindle::tables
