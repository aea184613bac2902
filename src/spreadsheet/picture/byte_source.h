#pragma once
// Where the decoders read a picture's bytes from: a photograph's open file
// or bytes in memory, read in chunks as far as the decoder asks.

#include <cstddef>
#include <cstdint>

#include "platform/photo_file.h"

namespace tavolen::spreadsheet::picture {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes: the count, 0 at the end, -1 on a read error.
  virtual long long Read(std::uint8_t* buffer, std::size_t size) = 0;
 protected:
  std::uint64_t consumed_ = 0;  // bytes given so far
};

class MemorySource : public ByteSource {
 public:
  MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  long long Read(std::uint8_t* buffer, std::size_t size) override;

 private:
  const std::uint8_t* data_;
  std::size_t size_;
};

// An open photograph, never read past the size it had when it was opened
// (a file that grows meanwhile gives no more).
class PhotoSource : public ByteSource {
 public:
  explicit PhotoSource(platform::PhotoFile& file) : file_(file) {}
  long long Read(std::uint8_t* buffer, std::size_t size) override;

 private:
  platform::PhotoFile& file_;
};

}  // namespace tavolen::spreadsheet::picture
