#pragma once
// Whole-file reads and writes of the test suites, and the test data folder.

#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavolen::test_support {

// tests/data/<relative>.
inline std::string DataPath(const std::string& relative) { return std::string(TAVOLEN_TEST_DATA_DIR) + "/" + relative; }
// <repository>/<relative>.
inline std::string SourcePath(const std::string& relative) { return std::string(TAVOLEN_SOURCE_DIR) + "/" + relative; }

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's contents; throws when it cannot be written, which fails
// the test that asked.
inline void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  if (!out) throw std::runtime_error("cannot write the test file " + path);
}
inline void WriteFile(const std::string& path, std::string_view bytes) { WriteFile(path, bytes.data(), bytes.size()); }
inline void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  WriteFile(path, bytes.data(), bytes.size());
}

// Whether anything (a symbolic link too, dangling or not) has that name.
inline bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace tavolen::test_support
