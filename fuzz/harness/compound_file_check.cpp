/*
 * Opens the input as an in-memory compound file and compares its entry list with the lookups and
 * with two ways of reading each stream. It then writes a copy to the scratch folder, opens that
 * and compares it with the source. Input that does not open ends the run quietly, and one
 * unreadable stream skips the copy, because from there on a refusal counts as a failure.
 */
#include "compound_file_check.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/app_error.h"
#include "spreadsheet/cfb/compound_file.h"

namespace tavolen::fuzz {

void CompoundFile(Input in) {
  using namespace spreadsheet::cfb;
  std::unique_ptr<CompoundFileReader> file;
  try {
    file = CompoundFileReader::OpenMemory(in.data(), in.size(), "input.xls");
  } catch (const AppError&) {
    return;
  }
  bool readable = true;
  for (const Entry& e : file->Entries()) {
    Check(!e.path.empty(), "an entry with an empty path");
    if (e.kind == EntryKind::kStorage) {
      Check(file->HasStorage(e.path) && !file->HasStream(e.path), "storage lookup of " + e.path);
      continue;
    }
    Check(file->HasStream(e.path) && !file->HasStorage(e.path), "stream lookup of " + e.path);
    std::vector<std::uint8_t> whole;
    try {
      whole = file->ReadStream(e.path);
    } catch (const AppError&) {
      readable = false;  // damaged data: reading refuses, nothing more to check
      continue;
    }
    Check(whole.size() == e.size, "stream size of " + e.path);
    std::vector<std::uint8_t> chunked;
    try {
      auto reader = file->OpenStream(e.path);
      Check(reader->Size() == e.size, "chunked stream size of " + e.path);
      std::uint8_t buffer[1000];
      // Short reads are fine, since the loop ends only on 0: a stream of 2500 bytes takes at least
      // three calls that deliver data.
      for (std::size_t n; (n = reader->Read(buffer, sizeof buffer)) > 0;) chunked.insert(chunked.end(), buffer, buffer + n);
    } catch (const AppError&) {
      // The same stream was just read whole, so a refusal here means that the two ways of reading
      // disagree.
      Check(false, "the stream " + e.path + " reads whole but not in chunks");
    }
    Check(chunked == whole, "chunked read of " + e.path);
  }
  if (!readable) return;

  const std::string copy = ScratchFolder() + "/copy.cfb";
  try {
    auto writer = CompoundFileWriter::Create(copy);
    CopyAllExcept(*file, *writer, {});
    // Closed before the copy is opened by its path, and inside the try so that a refusal while
    // finishing the file counts too.
    writer->Close();
  } catch (const AppError& e) {
    Check(false, "a readable compound file does not copy: " + e.description());
  }
  std::unique_ptr<CompoundFileReader> again;
  try {
    again = CompoundFileReader::Open(copy);
  } catch (const AppError& e) {
    Check(false, "the copy does not open: " + e.description());
  }
  // With distinct paths, equal counts and the lookups below together also rule out extra entries
  // in the copy.
  Check(again->Entries().size() == file->Entries().size(), "the copy lists another number of entries");
  Check(again->RootClsid() == file->RootClsid(), "the copy's root class id");
  for (const Entry& e : file->Entries()) {
    if (e.kind == EntryKind::kStorage) {
      Check(again->HasStorage(e.path), "the copy lacks the storage " + e.path);
    } else {
      Check(again->HasStream(e.path), "the copy lacks the stream " + e.path);
      Check(again->ReadStream(e.path) == file->ReadStream(e.path), "the copy's stream " + e.path);
    }
  }
}

}  // namespace tavolen::fuzz
