#pragma once
// The ZIP container of an Office Open XML package, on libzip.
//
// PackageReader opens a package and reads its parts, within bounds: a part
// that claims or inflates to more than kMaxPartBytes, or a package whose parts
// together claim more than kMaxPackageBytes, is refused as a ZIP bomb before
// anything is inflated. PackageWriter builds the saved package: parts the
// program did not change are copied as their compressed bytes (never inflated
// and deflated again), changed XML parts are deflated, pictures are stored
// and streamed in one at a time while the archive is written.

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tavolen::spreadsheet::xlsx {

// The most bytes one part may inflate to, and all parts together.
inline constexpr std::uint64_t kMaxPartBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{16} << 30;
// What the XML parts the program reads may inflate to, one and all together
// (the parts it only copies are never inflated): a template's parts are read
// and parsed whole, and their trees stay until the save, so what a template
// may cost stays within what the pictures keep to.
inline constexpr std::uint64_t kMaxXmlPartBytes = std::uint64_t{16} << 20;
inline constexpr std::uint64_t kMaxXmlBytes = std::uint64_t{32} << 20;
// The most parts a package may have.
inline constexpr std::uint64_t kMaxParts = 100000;

// What the first bytes of a file say it is.
enum class FileKind { kZip, kCompoundFile, kOther };
// Reads the first bytes of `path`; kOther when it cannot be read or is no
// regular file.
FileKind SniffFile(const std::string& path);

struct ZipEntry {
  std::string name;
  std::uint64_t size = 0;            // inflated
  std::uint64_t compressedSize = 0;
  std::uint16_t method = 0;          // ZIP_CM_STORE, ZIP_CM_DEFLATE, ...
  std::int64_t mtime = 0;
};

class PackageReader {
 public:
  // Fails with AppError 1004 (naming `displayName`) for a file that is no
  // ZIP archive, is cut or damaged, has encrypted parts or is a ZIP bomb.
  static std::unique_ptr<PackageReader> Open(const std::string& path, const std::string& displayName);
  ~PackageReader();
  PackageReader(const PackageReader&) = delete;
  PackageReader& operator=(const PackageReader&) = delete;

  const std::string& displayName() const { return displayName_; }
  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The entry whose name equals `name` ignoring ASCII case (part names are
  // case-insensitive), or -1.
  std::int64_t Find(const std::string& name) const;
  bool Has(const std::string& name) const { return Find(name) >= 0; }
  // The inflated bytes of an XML part; 1004 when it is missing, damaged or
  // larger than it claims, or larger than kMaxXmlPartBytes, or when the parts
  // read so far and this one would come to more than kMaxXmlBytes.
  std::string Read(std::int64_t index) const;
  std::string Read(const std::string& name) const;
  // The inflated bytes of a picture part (up to kMaxPartBytes), read for a
  // moment and not counted with the XML parts.
  std::string ReadPicture(std::int64_t index) const;

  zip_t* handle() const { return zip_; }

 private:
  PackageReader() = default;
  zip_t* zip_ = nullptr;
  std::string displayName_;
  std::vector<ZipEntry> entries_;
  // Part names compare regardless of ASCII letter case: the entry of each
  // name, by its lower-case spelling.
  std::map<std::string, std::size_t> byLowerName_;
  mutable std::uint64_t xmlBytesRead_ = 0;
  std::string Inflate(std::int64_t index) const;
};

class PackageWriter {
 public:
  // Writes the archive to `out` (from its current position, which must be the
  // start of an empty file) when Close is called. `out` stays the caller's.
  PackageWriter(std::FILE* out, const std::string& displayName);
  ~PackageWriter();  // abandons an archive not closed
  PackageWriter(const PackageWriter&) = delete;
  PackageWriter& operator=(const PackageWriter&) = delete;

  // The entry `index` of `from`, as its compressed bytes.
  void Copy(const PackageReader& from, std::int64_t index);
  // A part the program wrote: deflated.
  void AddDeflated(const std::string& name, std::string bytes);
  // A picture: stored as is. `size` is its exact byte count; `produce` is
  // called once, while the archive is written, and hands the bytes over in
  // chunks. An exception from it fails Close with that exception.
  using Producer = std::function<void(const std::function<void(std::span<const std::uint8_t>)>& sink)>;
  void AddStored(const std::string& name, std::uint64_t size, Producer produce);
  // Writes the archive. Throws AppError 1004 (or the producers' own failure).
  void Close();

  struct Streamed;
  struct Output;

 private:
  void Check(zip_int64_t index, const std::string& name);
  std::unique_ptr<Output> output_;
  zip_t* zip_ = nullptr;
  std::string displayName_;
  std::vector<std::unique_ptr<std::string>> buffers_;
  std::vector<std::unique_ptr<Streamed>> streamed_;
};

}  // namespace tavolen::spreadsheet::xlsx
