#pragma once
// Compound files (the OLE2 container of .xls workbooks): reading every
// storage and stream of an existing file, and writing a new file whose
// streams are fed in chunks, so that a stream of hundreds of megabytes never
// sits in memory.
//
// Paths name entries below the root storage: names joined by '/', with the
// control characters of the names kept as they are, e.g. "Workbook",
// "\005SummaryInformation", "_VBA_PROJECT_CUR/VBA/dir". The root itself has
// the empty path and is not listed among the entries.
//
// Every failure is an AppError 1004 whose Japanese description names the file
// and says what is wrong.
//
//   auto in = CompoundFileReader::Open(original);
//   auto out = CompoundFileWriter::Create(temporary);
//   CopyAllExcept(*in, *out, {"Workbook", "\005SummaryInformation"});
//   StreamSink& book = out->OpenStream("Workbook");
//   book.Write(data, size);   // as many times as needed
//   out->WriteStream("\005SummaryInformation", bytes.data(), bytes.size());
//   out->Close();             // reports a full disk or any other I/O failure

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app_error.h"

namespace tavolen::spreadsheet::cfb {

// A storage's class id, as the 16 bytes stand in the file. All zero: none.
using Clsid = std::array<std::uint8_t, 16>;

enum class EntryKind { kStorage, kStream };

struct Entry {
  std::string path;        // '/'-separated, see above
  EntryKind kind = EntryKind::kStream;
  std::uint64_t size = 0;  // streams: the size in bytes; storages: 0
  Clsid clsid{};           // storages: the class id (all zero when none)
};

// Reads one stream from its start in chunks.
class StreamReader {
 public:
  virtual ~StreamReader() = default;
  virtual std::uint64_t Size() const = 0;
  // Copies up to `size` bytes into `data`; returns how many, 0 at the end.
  // Throws AppError 1004 when the stream's data cannot be read (damaged file).
  virtual std::size_t Read(void* data, std::size_t size) = 0;
};

class CompoundFileReader {
 public:
  virtual ~CompoundFileReader() = default;

  // Opens the file and reads its directory. Fails with AppError 1004 when the
  // file is missing or unreadable, is no compound file (the description then
  // says what it looks like instead: an Excel 2007+ .xlsx workbook, an old
  // Excel file without container, a text/CSV file), or is damaged.
  static std::unique_ptr<CompoundFileReader> Open(const std::string& path);
  // The same for bytes in memory (copied); `displayName` stands for the file
  // in error descriptions.
  static std::unique_ptr<CompoundFileReader> OpenMemory(const void* data, std::size_t size,
                                                        const std::string& displayName);

  // The file's path (or display name), as given to Open.
  virtual const std::string& Path() const = 0;
  // Every storage and stream below the root, parents before their children,
  // siblings in the directory's sort order (shorter names first, then by
  // upper-case name).
  virtual const std::vector<Entry>& Entries() const = 0;
  // The root storage's class id (all zero when none).
  virtual Clsid RootClsid() const = 0;

  virtual bool HasStream(const std::string& path) const = 0;
  virtual bool HasStorage(const std::string& path) const = 0;
  // The whole stream. Throws AppError 1004 when there is no such stream or its
  // data cannot be read.
  virtual std::vector<std::uint8_t> ReadStream(const std::string& path) const = 0;
  // The stream for reading in chunks; it may outlive further calls on this
  // reader but not the reader itself.
  virtual std::unique_ptr<StreamReader> OpenStream(const std::string& path) const = 0;
};

// Where a new stream's data goes.
class StreamSink {
 public:
  virtual ~StreamSink() = default;
  // Appends bytes to the stream. Throws AppError 1004 on an I/O failure.
  virtual void Write(const void* data, std::size_t size) = 0;
};

class CompoundFileWriter {
 public:
  // Destroying a writer that was not closed abandons the file: what it then
  // holds is unspecified (the caller deletes its temporary file).
  virtual ~CompoundFileWriter() = default;

  // Creates (or truncates) the file. Fails with AppError 1004 when it cannot
  // be created (folder missing, no permission). The caller owns any renaming.
  static std::unique_ptr<CompoundFileWriter> Create(const std::string& path);
  // Writes into `file`, which stays the caller's: Close() flushes it and
  // leaves it open. `displayName` stands for the file in error descriptions.
  static std::unique_ptr<CompoundFileWriter> Create(std::FILE* file, const std::string& displayName);

  virtual const std::string& Path() const = 0;

  // Adds a storage; its parent storages are created when missing. Adding a
  // storage that exists only updates its class id (when not all zero).
  virtual void CreateStorage(const std::string& path, const Clsid& clsid = {}) = 0;
  virtual void SetRootClsid(const Clsid& clsid) = 0;

  // Starts a new stream (parent storages are created when missing) and
  // returns its sink. One stream is written at a time: opening the next
  // stream, creating a storage or closing the writer finishes the current
  // one, and its sink must not be used afterwards. A path given twice, or
  // naming an existing storage, fails with AppError 1004.
  virtual StreamSink& OpenStream(const std::string& path) = 0;
  // OpenStream + one Write.
  void WriteStream(const std::string& path, const void* data, std::size_t size) {
    OpenStream(path).Write(data, size);
  }

  // Writes the directory and allocation tables and closes the file. Any I/O
  // failure (disk full) surfaces here or in an earlier Write as AppError 1004
  // naming the file. Closing a closed writer does nothing; once a write or
  // the close has failed, every further call fails again.
  virtual void Close() = 0;
};

// Whether two entry names are one name to the container format, which
// compares names regardless of letter case (as CompoundFileWriter does when it
// refuses a name given twice).
bool SameEntryName(const std::string& a, const std::string& b);

// Copies every storage (with its class id) and every stream of `reader` into
// `writer`, and the root's class id, except the entries whose path is in
// `skipPaths` (a skipped storage is skipped with all it holds). Streams are
// copied in chunks.
void CopyAllExcept(const CompoundFileReader& reader, CompoundFileWriter& writer,
                   const std::vector<std::string>& skipPaths);

}  // namespace tavolen::spreadsheet::cfb
