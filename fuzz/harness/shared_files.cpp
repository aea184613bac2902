// The scratch files of the shared part (shared.h): a source of their own, so
// that a program whose check touches no file links none of this.
#include "shared.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tavolen::fuzz {

const std::string& ScratchFolder() {
  // Made on the first call; later calls return the same path.
  static const std::string folder = [] {
    std::string base = "/dev/shm";
    if (::access(base.c_str(), W_OK) != 0) {
      const char* tmp = std::getenv("TMPDIR");
      // An unset or empty TMPDIR falls back to /tmp.
      base = tmp && *tmp ? tmp : "/tmp";
    }
    std::string pattern = base + "/tavolen-fuzz-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::fprintf(stderr, "cannot create a scratch folder under %s\n", base.c_str());
      std::abort();
    }
    // atexit takes a plain function pointer, so the handler cannot capture the path and needs a
    // static. This string is constructed before the handler is registered, so it is destroyed only
    // after the handler has run.
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    return pattern;
  }();
  return folder;
}

void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  // Tested after close, because buffered bytes may fail to be written only then.
  Check(static_cast<bool>(out), "cannot write the scratch file " + path);
}

// A file that cannot be opened gives an empty vector, which is why callers check their fixtures
// for emptiness.
std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string FreshFolder(const std::string& name) {
  const std::string folder = ScratchFolder() + "/" + name;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directory(folder, ec);
  Check(!ec, "cannot make the scratch folder " + folder);
  return folder;
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened gives an empty list.
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  // Directory order is unspecified, and callers compare with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tavolen::fuzz
