#pragma once
// Shared helpers of the compound file tests: fixtures, running the
// independent readers, and a listing in the form olefile_list.py
// prints, so both sides compare as text.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "spreadsheet/cfb/compound_file.h"

#include "support/command.h"
#include "support/files.h"
#include "support/scratch_folder.h"

namespace tavolen::spreadsheet::cfb::test_util {

inline std::string DataPath(const std::string& name) { return std::string(TAVOLEN_TEST_DATA_DIR) + "/cfb/" + name; }

using test_support::ReadBytes;
using test_support::RunCommand;
using test_support::ScratchFolder;
using test_support::ShellQuote;
using test_support::WriteFile;

// Byte i of a pattern stream: (i * 7 + seed) & 0xFF, as make-storage-fixture.pl writes.
inline std::vector<std::uint8_t> Pattern(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> v(size);
  for (std::size_t i = 0; i < size; ++i) v[i] = static_cast<std::uint8_t>((i * 7 + seed) & 0xFF);
  return v;
}

inline std::uint64_t Fnv1a(const std::vector<std::uint8_t>& data) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint8_t b : data) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

inline std::string Escape(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// The GUID text olefile prints for 16 stored bytes, or "-" for none.
inline std::string ClsidText(const Clsid& c) {
  if (c == Clsid{}) return "-";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", c[3], c[2],
                c[1], c[0], c[5], c[4], c[7], c[6], c[8], c[9], c[10], c[11], c[12], c[13], c[14], c[15]);
  return buf;
}

inline Clsid ClsidFromText(const std::string& text) {
  unsigned v[16];
  std::sscanf(text.c_str(), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", &v[3], &v[2],
              &v[1], &v[0], &v[5], &v[4], &v[7], &v[6], &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14], &v[15]);
  Clsid c{};
  for (int i = 0; i < 16; ++i) c[i] = static_cast<std::uint8_t>(v[i]);
  return c;
}

// Our reader's view of a file in olefile_list.py's format. olefile lists
// storages depth first with names sorted, so the lines are sorted the same way.
inline std::string OurListing(const CompoundFileReader& reader) {
  std::vector<std::pair<std::vector<std::string>, std::string>> lines;
  for (const Entry& e : reader.Entries()) {
    std::ostringstream line;
    if (e.kind == EntryKind::kStorage) {
      line << "storage 0 0 " << ClsidText(e.clsid) << ' ' << Escape(e.path);
    } else {
      char hash[24];
      std::snprintf(hash, sizeof hash, "%llx", static_cast<unsigned long long>(Fnv1a(reader.ReadStream(e.path))));
      line << "stream " << e.size << ' ' << hash << " - " << Escape(e.path);
    }
    // olefile lists storages depth first, names sorted as bytes.
    std::vector<std::string> key;
    std::string part;
    std::istringstream parts(e.path);
    while (std::getline(parts, part, '/')) {
      key.push_back(part);
    }
    lines.emplace_back(key, line.str());
  }
  std::sort(lines.begin(), lines.end());
  std::string out = "root 0 0 " + ClsidText(reader.RootClsid()) + " \n";
  for (const auto& l : lines) out += l.second + "\n";
  return out;
}

inline std::string OlefileListing(const std::string& path) {
  return RunCommand("/usr/bin/python3 " + ShellQuote(DataPath("olefile_list.py")) + ' ' + ShellQuote(path) + " 2>&1");
}

}  // namespace tavolen::spreadsheet::cfb::test_util
