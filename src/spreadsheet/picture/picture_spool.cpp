/*
 * Hands out regions of one shared scratch file by advancing an end offset, then seeks and
 * transfers within them under a single mutex, keeping the errno of a failure for Fail to turn into
 * an exception.
 */
#include "spreadsheet/picture/picture_spool.h"

#include <cerrno>

#include "core/app_error.h"
#include "platform/file_error.h"
#include "platform/file_position.h"
#include "platform/temporary_file.h"

namespace tavolen::spreadsheet::picture {

PictureSpool::~PictureSpool() {
  if (file_) std::fclose(file_);
}

// Only moves the end: from empty, sizes 100 and 50 give offsets 0 and 100. Regions never overlap
// and are not reclaimed.
std::uint64_t PictureSpool::Reserve(std::uint64_t size) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t at = end_;
  end_ += size;
  return at;
}

bool PictureSpool::Write(std::uint64_t at, std::span<const std::uint8_t> data) {
  // Held across seek and transfer, since all threads share one file position.
  std::lock_guard<std::mutex> lock(mutex_);
  errno = 0;
  if (!file_) file_ = platform::OpenScratchFile(folder_, &fileFolder_);
  if (file_ && platform::SeekFile(file_, static_cast<std::int64_t>(at)) &&
      std::fwrite(data.data(), 1, data.size(), file_) == data.size()) {
    return true;
  }
  error_ = errno;
  return false;
}

bool PictureSpool::Append(std::span<const std::uint8_t> data, std::uint64_t& at) {
  // Reserve and Write each take the non-recursive mutex, so it must not be held here.
  at = Reserve(data.size());
  return Write(at, data);
}

void PictureSpool::Fail(const std::string& photo) {
  int error = 0;
  std::string folder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    error = error_;
    folder = fileFolder_.empty() ? folder_ : fileFolder_;
  }
  if (platform::IsDiskFull(error)) platform::FailDiskFull(folder.empty() ? std::string(".") : folder);
  throw AppError(error_code::kApplicationDefined, "画像を保存できません（一時ファイルに書き込めません）：" + photo);
}

bool PictureSpool::Read(std::uint64_t at, std::span<std::uint8_t> buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A short read at end of file need not set errno; clearing it keeps an earlier disk-full code
  // from being reported.
  errno = 0;
  if (file_ && platform::SeekFile(file_, static_cast<std::int64_t>(at)) &&
      std::fread(buffer.data(), 1, buffer.size(), file_) == buffer.size()) {
    return true;
  }
  error_ = errno;
  return false;
}

}  // namespace tavolen::spreadsheet::picture
