#pragma once
// Where the prepared pictures of one workbook wait for its save: one scratch
// file without a name (platform::OpenScratchFile), made by the first write,
// in the folder given if it takes one (else in the system's temporary
// folder), gone with the process however the process ends. A worker
// reserves a region for a picture and writes it in pieces as it is made,
// beside other workers; the save reads the regions back. Thread-safe.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>
#include <utility>

namespace tavolen::spreadsheet::picture {

class PictureSpool {
 public:
  explicit PictureSpool(std::string folder) : folder_(std::move(folder)) {}
  ~PictureSpool();
  PictureSpool(const PictureSpool&) = delete;
  PictureSpool& operator=(const PictureSpool&) = delete;

  // A region of `size` bytes, written later in pieces.
  std::uint64_t Reserve(std::uint64_t size);
  // Writes `data` at `at`; false when the file cannot be made or written.
  bool Write(std::uint64_t at, std::span<const std::uint8_t> data);
  // Reserves a region for `data` and writes it there at once, its start in
  // `at`; false when it cannot be written.
  bool Append(std::span<const std::uint8_t> data, std::uint64_t& at);
  // Reads `buffer.size()` bytes from `at`; false when they are not there.
  bool Read(std::uint64_t at, std::span<std::uint8_t> buffer);

  // Throws the failure of a Write, Append or Read that returned false, for
  // the picture of `photo`: 61 naming the folder when the disk is full
  // (the folder the file is in, which is the system's temporary folder when
  // the one given took none; a read, too, writes out what waits in the
  // stream's buffer), else 1004
  // naming the photograph.
  [[noreturn]] void Fail(const std::string& photo);

 private:
  const std::string folder_;
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string fileFolder_;  // where file_ was made: folder_, or the system's temporary folder
  std::uint64_t end_ = 0;
  int error_ = 0;  // errno of the last failure
};

}  // namespace tavolen::spreadsheet::picture
