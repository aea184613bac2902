// A named pipe in the place of the template is refused at once, and nothing
// is written beside it. Opening a pipe used to wait for a writer for ever.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/file_copy.h"
#include "support/named_pipe.h"
#include "support/scratch_folder.h"

namespace {

using tavolen::test_support::ErrorNumberGuardingPipe;
using tavolen::test_support::ScratchFolder;

TEST(SpecialFiles, TemplateThatIsANamedPipeIsRefusedAndNothingIsWritten) {
  const ScratchFolder folder("pipe-template");
  const std::string pipe = folder.File("list.dat");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  EXPECT_EQ(ErrorNumberGuardingPipe([&] { tavolen::platform::CopyFileOver(pipe, folder.File("out.xls")); }, pipe),
            75);
  EXPECT_EQ(folder.Names(), std::set<std::string>{"list.dat"});
}

}  // namespace
