#include "spreadsheet/picture/byte_source.h"

#include <algorithm>
#include <cstring>

namespace tavolen::spreadsheet::picture {

long long MemorySource::Read(std::uint8_t* buffer, std::size_t size) {
  const std::size_t n = std::min<std::size_t>(size, size_ - static_cast<std::size_t>(consumed_));
  if (n) std::memcpy(buffer, data_ + consumed_, n);
  consumed_ += n;
  return static_cast<long long>(n);
}

long long PhotoSource::Read(std::uint8_t* buffer, std::size_t size) {
  const std::uint64_t left = file_.stamp().size - consumed_;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
  if (want == 0) return 0;
  const long long n = file_.Read(buffer, want);
  if (n > 0) consumed_ += static_cast<std::uint64_t>(n);
  return n;
}

}  // namespace tavolen::spreadsheet::picture
