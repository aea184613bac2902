#pragma once
// What every fuzz check uses. A check (X_check.h beside this file) is what one
// fuzz target does with one input; the libFuzzer program fuzz/fuzz_X.cpp runs
// it, and tests/fuzz replays the kept inputs through the same check. A reader
// may refuse an input with AppError (that is its job); anything else that
// leaves it (another exception, a crash, a sanitizer report, a hang) is a
// finding. Beyond not crashing, each check tests what the program relies on
// afterwards: that a template which opens can be saved and opened again, that
// settings which load can be stored and load the same, that a stored picture
// is a JPEG of the promised size, that a text converted to code page 932
// reads back the same.
//
// Built with TAVOLEN_FUZZING (shared.cpp) a broken promise aborts (libFuzzer
// keeps the input); otherwise it throws HarnessFailure for the test to report.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tavolen::fuzz {

using Input = std::span<const std::uint8_t>;

class HarnessFailure : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// A broken promise unless `ok`: aborts in a fuzz program, throws HarnessFailure elsewhere.
void Check(bool ok, const std::string& what);

// A folder of this process for the checks that go through files; removed at exit.
const std::string& ScratchFolder();

void WriteFile(const std::string& path, const void* data, std::size_t size);
std::vector<std::uint8_t> ReadFile(const std::string& path);

// An empty folder of that name in the scratch folder.
std::string FreshFolder(const std::string& name);

// The names in a folder, sorted.
std::vector<std::string> Listing(const std::string& folder);

bool IsValidUtf8(std::string_view s);

}  // namespace tavolen::fuzz
