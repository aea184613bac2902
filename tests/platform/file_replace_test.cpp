/*
 * Checks that replacing a file gives either the complete new content or the untouched old file.
 * ReplaceFile hands a ReplacementFile to a fill function, and the tests then compare the error
 * number, the content and the names left in the folder. The FileReplace tests run once for each
 * kind of temporary file, chosen by a process-wide switch that must be put back afterwards. Cases
 * that need fewer rights, a size limit or a death by signal run in a child process. The last tests
 * cover the clean-up of stale temporary files and the nameless scratch file.
 */
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <string>

#include "support/error_number.h"
#include "support/files.h"
#include "support/scratch_folder.h"
#include "support/without_privileges.h"
#include "core/app_error.h"
#include "platform/output_file.h"
#include "platform/temporary_file.h"

// Every call of umask in this test program is counted: the replace must
// never change the process-wide setting (picture workers create files at the
// same time).
namespace {
std::atomic<int> umaskCalls{0};
}
// A definition in the program itself is found before the C library's, so calls from the code under
// test arrive here. The raw system call does the real work; calling umask by name would recurse.
extern "C" mode_t umask(mode_t mask) noexcept {
  umaskCalls.fetch_add(1);
  return static_cast<mode_t>(::syscall(SYS_umask, mask));
}

namespace tavolen::platform {
namespace {

namespace fs = std::filesystem;
using test_support::ReadFile;
using test_support::WriteFile;
using test_support::AppErrorNumberWithoutPrivileges;
using test_support::ErrorNumberOf;

// The two texts differ in length as well as content, so a partly overwritten file equals neither.
const std::string kOld = "the old content\n";
const std::string kNew = "the new content, longer than the old one\n";

// Follows links and keeps the set-id and sticky bits along with the permissions. A failed stat
// gives 07777, which none of the expected modes equals, so it shows up as a mismatch.
mode_t ModeOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 07777;
  return info.st_mode & 07777;
}

mode_t CurrentUmask() {
  // Read from the kernel's view of the process, without setting it.
  const std::string status = ReadFile("/proc/self/status");
  const std::size_t at = status.find("Umask:");
  return at == std::string::npos ? 022 : static_cast<mode_t>(std::stoul(status.substr(at + 6), nullptr, 8));
}

void WriteNew(ReplacementFile& file) { file.Write(kNew.data(), kNew.size()); }

// Every name below `root`, with "/" after folders, "@" after links.
std::set<std::string> Tree(const fs::path& root) {
  // A root that cannot be opened gives an empty set, since the error code form of the constructor
  // then returns the end iterator. Links to folders are listed but not entered.
  std::set<std::string> names;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); ++it) {
    std::string name = it->path().lexically_relative(root).string();
    // Links are tested first because is_directory follows them and would mark a link to a folder
    // with "/". Other kinds, such as a named pipe, get no mark.
    if (it->is_symlink()) {
      name += "@";
    } else if (it->is_directory()) {
      name += "/";
    }
    names.insert(name);
  }
  return names;
}

// Runs every test once with unnamed temporary files and once with short
// hidden names, as on a file system without unnamed files.
class FileReplace : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    SetUnnamedTemporaryFilesForTesting(GetParam());
    ::chmod(dir_.path().c_str(), 0777);  // the unprivileged child works here too
  }
  // The switch outlives the fixture, so it goes back to unnamed files for the tests outside this
  // class.
  void TearDown() override { SetUnnamedTemporaryFilesForTesting(true); }

 public:
  // Public because the prepare functions of Case get the fixture as a plain FileReplace reference
  // from outside the class.
  std::string File(const std::string& name) const { return dir_.File(name); }

 protected:
  test_support::ScratchFolder dir_{"replace"};
};

INSTANTIATE_TEST_SUITE_P(TemporaryFiles, FileReplace, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Unnamed" : "ShortNames");
                         });

// One row of TargetsOfEveryKind. A null holder means there is no file content to compare, as with
// a folder, a pipe or a loop of links.
struct Case {
  const char* what;
  std::function<void(const FileReplace&)> prepare;
  const char* name;          // what ReplaceFile is given
  std::int32_t number;       // 0: replaced
  const char* holder;        // the file that must hold the new content, or keep the old one
  std::set<std::string> tree;  // what the folder holds afterwards
};

TEST_P(FileReplace, TargetsOfEveryKind) {
  // These helpers return steps that run later, in the loop over the cases, so they capture their
  // arguments by value. The names are kept as pointers and must be string literals.
  const auto old = [](const char* name) {
    return [name](const FileReplace& t) { WriteFile(t.File(name), kOld); };
  };
  // `to` is stored in the link as written, so a relative one counts from the link's own folder:
  // "sub/b.xls" pointing to "real.xls" leads to "sub/real.xls".
  const auto link = [](const char* from, const char* to) {
    return [from, to](const FileReplace& t) { fs::create_symlink(to, t.File(from)); };
  };
  // Runs the steps in the order given; a folder has to come before the files in it, and a file
  // before its change of mode.
  const auto all = [](std::vector<std::function<void(const FileReplace&)>> steps) {
    return [steps](const FileReplace& t) {
      for (const auto& s : steps) s(t);
    };
  };
  const auto folder = [](const char* name) { return [name](const FileReplace& t) { fs::create_directory(t.File(name)); }; };
  const auto mode = [](const char* name, mode_t m) { return [name, m](const FileReplace& t) { ::chmod(t.File(name).c_str(), m); }; };
  const std::string absolute = File("sub/real.xls");

  // After a success through a link the tree still shows "a.xls@" and the file it leads to has the
  // new content. In these rows 70 goes with a read-only target, 76 with a folder that is missing
  // or is a file, and 75 with something in the way that is no regular file. The read-only rows run
  // with the test's own rights, so even the superuser, whom the kernel would let write, must get
  // 70.
  const std::vector<Case> cases = {
      {"a new file", [](const FileReplace&) {}, "a.xls", 0, "a.xls", {"a.xls"}},
      {"an existing file", old("a.xls"), "a.xls", 0, "a.xls", {"a.xls"}},
      {"a link to a file elsewhere", all({folder("sub"), old("sub/real.xls"), link("a.xls", "sub/real.xls")}),
       "a.xls", 0, "sub/real.xls", {"a.xls@", "sub/", "sub/real.xls"}},
      {"an absolute link", all({folder("sub"), old("sub/real.xls"),
                                [absolute](const FileReplace& t) { fs::create_symlink(absolute, t.File("a.xls")); }}),
       "a.xls", 0, "sub/real.xls", {"a.xls@", "sub/", "sub/real.xls"}},
      {"a chain of relative links",
       all({folder("sub"), old("sub/real.xls"), link("sub/b.xls", "real.xls"), link("a.xls", "sub/b.xls")}), "a.xls",
       0, "sub/real.xls", {"a.xls@", "sub/", "sub/b.xls@", "sub/real.xls"}},
      {"a link to a file not there yet", all({folder("sub"), link("a.xls", "sub/new.xls")}), "a.xls", 0,
       "sub/new.xls", {"a.xls@", "sub/", "sub/new.xls"}},
      {"a read-only file", all({old("a.xls"), mode("a.xls", 0444)}), "a.xls", 70, "a.xls", {"a.xls"}},
      {"a link to a read-only file", all({folder("sub"), old("sub/real.xls"), mode("sub/real.xls", 0444),
                                          link("a.xls", "sub/real.xls")}),
       "a.xls", 70, "sub/real.xls", {"a.xls@", "sub/", "sub/real.xls"}},
      {"a missing folder", [](const FileReplace&) {}, "none/a.xls", 76, nullptr, {}},
      {"a folder below a file", old("plain"), "plain/a.xls", 76, "plain", {"plain"}},
      {"a link into a missing folder", link("a.xls", "none/a.xls"), "a.xls", 76, nullptr, {"a.xls@"}},
      {"a folder in the file's place", folder("a.xls"), "a.xls", 75, nullptr, {"a.xls/"}},
      {"a named pipe in the file's place", [](const FileReplace& t) { ::mkfifo(t.File("a.xls").c_str(), 0666); },
       "a.xls", 75, nullptr, {"a.xls"}},
      {"links in a loop", all({link("a.xls", "b.xls"), link("b.xls", "a.xls")}), "a.xls", 75, nullptr,
       {"a.xls@", "b.xls@"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty folder.
    fs::remove_all(dir_.path());
    fs::create_directory(dir_.path());
    c.prepare(*this);
    // Used only for rows that expect a failure, where the holder must keep exactly this content.
    const std::string before = c.holder ? ReadFile(File(c.holder)) : "";
    // Reset after the preparation, so that only calls made during the replace are counted.
    umaskCalls = 0;
    const std::int32_t number = ErrorNumberOf([&] { ReplaceFile(File(c.name), WriteNew); });
    EXPECT_EQ(number, c.number);
    EXPECT_EQ(umaskCalls.load(), 0);
    if (c.holder) {
      EXPECT_EQ(ReadFile(File(c.holder)), c.number == 0 ? kNew : before);
    }
    // The exact set of names also proves that no temporary file stays behind, after a success or a
    // failure.
    EXPECT_EQ(Tree(dir_.path()), c.tree);
  }
}

// In a shared sticky folder (/tmp, mode 1777) a link is followed only as the
// kernel's protected-symlinks rule would: when it is the writer's own or the
// folder owner's. A link another user planted there, pointing at a file of
// ours or at a name in a folder of ours, is refused and nothing changes, for
// the replace and for a run's hold on its output alike.
TEST_P(FileReplace, LinksInASharedStickyFolderAreFollowedOnlyAsTheKernelWould) {
  // Giving a link to another user with lchown takes superuser rights.
  if (!test_support::RunningAsSuperuser()) GTEST_SKIP() << "needs links of another user";
  struct LinkCase {
    const char* what;
    uid_t folderOwner;
    mode_t folderMode;
    uid_t linkOwner;
    bool asOtherUser;  // the writer is user 65534 rather than the superuser
    const char* target;
    std::int32_t number;
  };
  // A refusal needs all of it together: a folder both sticky and writable by everyone, and a link
  // that belongs neither to the writer nor to the folder's owner. Mode 01775 lacks the write bit
  // for others and 0777 lacks the sticky bit, so the same foreign link is followed in both.
  const std::vector<LinkCase> cases = {
      {"another user's link to our file", 0, 01777, 65534, false, "secret/key", 75},
      {"another user's dangling link into our folder", 0, 01777, 65534, false, "secret/new", 75},
      {"another user's link, a group-writable sticky folder", 0, 01775, 65534, false, "secret/key", 0},
      {"another user's link, a world-writable folder without the sticky bit", 0, 0777, 65534, false, "secret/key", 0},
      {"our own link", 0, 01777, 0, false, "secret/key", 0},
      {"the folder owner's link", 65534, 01777, 65534, false, "secret/key", 0},
      {"the writer's own link, the writer no superuser", 0, 01777, 65534, true, "secret/key", 0},
  };
  for (const LinkCase& c : cases) {
    for (bool hold : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (hold ? ", output hold" : ", replace"));
      fs::remove_all(dir_.path());
      fs::create_directory(dir_.path());
      ::chmod(dir_.path().c_str(), 0755);
      // The folder and the file in it are opened to everyone so that user 65534 can write there in
      // the last row; the link rule alone then decides the outcome.
      fs::create_directory(File("secret"));
      ::chmod(File("secret").c_str(), 0777);
      WriteFile(File("secret/key"), kOld);
      ::chmod(File("secret/key").c_str(), 0666);
      fs::create_directory(File("shared"));
      ::chown(File("shared").c_str(), c.folderOwner, c.folderOwner);
      ::chmod(File("shared").c_str(), c.folderMode);
      fs::create_symlink(File(c.target), File("shared/ledger.xls"));
      // lchown changes the link itself, where chown would follow it and change the owner of the
      // target.
      ASSERT_EQ(::lchown(File("shared/ledger.xls").c_str(), c.linkOwner, c.linkOwner), 0);
      const std::string name = File("shared/ledger.xls");
      // The same action for both ways of writing: a held output is filled through its working copy
      // and then put in place, while a replace does it in one call.
      const std::function<void()> write = [&] {
        if (hold) {
          auto output = OutputFile::Take(name);
          WriteFile(output->WorkingCopy(), kNew);
          output->PutInPlace();
        } else {
          ReplaceFile(name, WriteNew);
        }
      };
      const std::int32_t number = c.asOtherUser ? AppErrorNumberWithoutPrivileges(write) : ErrorNumberOf(write);
      EXPECT_EQ(number, c.number);
      const bool written = c.number == 0;
      // A refused write must leave the key as it was and must not create "secret/new" through the
      // dangling link.
      EXPECT_EQ(ReadFile(File("secret/key")), written && std::string(c.target) == "secret/key" ? kNew : kOld);
      EXPECT_EQ(fs::exists(File("secret/new")), written && std::string(c.target) == "secret/new");
      EXPECT_TRUE(fs::is_symlink(File("shared/ledger.xls")));
      // The number alone came back from the first attempt, so the write is repeated to read the
      // description. It must quote the name as given and mention the symbolic link.
      if (!written) {
        try {
          write();
        } catch (const AppError& e) {
          EXPECT_NE(e.description().find("「" + name + "」"), std::string::npos) << e.description();
          EXPECT_NE(e.description().find("シンボリックリンク"), std::string::npos) << e.description();
        }
      }
    }
  }
}

TEST_P(FileReplace, PermissionsOfTheOldFileStayAndNewFilesFollowTheUmask) {
  umaskCalls = 0;
  ReplaceFile(File("new.xls"), WriteNew);
  // With a umask of 022 this expects 0666 & ~022 = 0644.
  EXPECT_EQ(ModeOf(File("new.xls")), 0666 & ~CurrentUmask());
  // 02644 is included to show that the set-group-id bit is carried over and not just the nine
  // permission bits.
  for (mode_t mode : {0600, 0640, 0664, 0755, 02644}) {
    SCOPED_TRACE(mode);
    WriteFile(File("old.xls"), kOld);
    ::chmod(File("old.xls").c_str(), mode);
    ReplaceFile(File("old.xls"), WriteNew);
    EXPECT_EQ(ModeOf(File("old.xls")), mode);
    EXPECT_EQ(ReadFile(File("old.xls")), kNew);
  }
  EXPECT_EQ(umaskCalls.load(), 0);
  if (test_support::RunningAsSuperuser()) {
    // The superuser replaces another user's file: it stays that user's.
    ::chown(File("old.xls").c_str(), 65534, 65534);
    ReplaceFile(File("old.xls"), WriteNew);
    struct stat info {};
    ASSERT_EQ(::stat(File("old.xls").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
  }
}

TEST_P(FileReplace, AFailingFillPassesItsExceptionAndLeavesTheOldFile) {
  WriteFile(File("a.xls"), kOld);
  // Builds a fill that writes through both routes, Write and the stream, before it throws a copy
  // of `thrown`. The generic parameter keeps the exact type, so a bad_alloc must come out as
  // bad_alloc and not as an AppError.
  const auto halfThenFail = [](auto thrown) {
    return [thrown](ReplacementFile& file) {
      file.Write("half", 4);
      std::fputs("more", file.Stream());
      throw thrown;
    };
  };
  EXPECT_EQ(ErrorNumberOf([&] { ReplaceFile(File("a.xls"), halfThenFail(AppError(1004, "refused"))); }), 1004);
  EXPECT_THROW(ReplaceFile(File("a.xls"), halfThenFail(std::bad_alloc())), std::bad_alloc);
  EXPECT_EQ(ReadFile(File("a.xls")), kOld);
  EXPECT_EQ(Tree(dir_.path()), (std::set<std::string>{"a.xls"}));
}

TEST_P(FileReplace, AFullDiskFailsWith61AndLeavesTheOldFile) {
  WriteFile(File("a.xls"), kOld);
  ::chmod(File("a.xls").c_str(), 0666);
  // 1 << 20 is 1,048,576 bytes, far above the limit of 4096, so the write is sure to hit it.
  const std::string big(1 << 20, 'b');
  // The child may write files of at most 4 KB, as if the disk were full.
  const auto limitFileSize = [] {
    // By default SIGXFSZ ends the process at the limit; ignored, it lets the write fail with an
    // error that the code can report.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit {4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  for (bool throughStream : {false, true}) {
    SCOPED_TRACE(throughStream ? "fwrite to the stream" : "Write");
    EXPECT_EQ(AppErrorNumberWithoutPrivileges(
                  [&] {
                    ReplaceFile(File("a.xls"), [&](ReplacementFile& file) {
                      // The result of fwrite is dropped here, so the replace itself has to find
                      // the stream's error before it puts the file in place.
                      if (throughStream) {
                        std::fwrite(big.data(), 1, big.size(), file.Stream());
                      } else {
                        file.Write(big.data(), big.size());
                      }
                    });
                  },
                  limitFileSize),
              61);
    EXPECT_EQ(ReadFile(File("a.xls")), kOld);
    EXPECT_EQ(Tree(dir_.path()), (std::set<std::string>{"a.xls"}));
  }
}

TEST_P(FileReplace, WithoutWriteAccessTheFileIsRefusedWith70) {
  WriteFile(File("a.xls"), kOld);
  // The file inside gets mode 0666, so a refusal can only come from the folder's 0555. The folder
  // is made writable again at the end, since nothing can be removed from it otherwise.
  fs::create_directory(File("locked"));
  WriteFile(File("locked/b.xls"), kOld);
  ::chmod(File("locked/b.xls").c_str(), 0666);
  ::chmod(File("locked").c_str(), 0555);
  EXPECT_EQ(AppErrorNumberWithoutPrivileges([&] { ReplaceFile(File("locked/b.xls"), WriteNew); }), 70);
  EXPECT_EQ(AppErrorNumberWithoutPrivileges([&] { ReplaceFile(File("locked/new.xls"), WriteNew); }), 70);
  // Only then does the child run as someone other than the owner of a.xls, so that mode 0644 keeps
  // it from writing.
  if (test_support::RunningAsSuperuser()) {
    // Another user's file in a folder that everyone may write: not ours to replace.
    ::chmod(File("a.xls").c_str(), 0644);
    EXPECT_EQ(AppErrorNumberWithoutPrivileges([&] { ReplaceFile(File("a.xls"), WriteNew); }), 70);
  }
  EXPECT_EQ(ReadFile(File("a.xls")), kOld);
  EXPECT_EQ(ReadFile(File("locked/b.xls")), kOld);
  ::chmod(File("locked").c_str(), 0755);
  EXPECT_EQ(Tree(dir_.path()), (std::set<std::string>{"a.xls", "locked/", "locked/b.xls"}));
}

TEST_P(FileReplace, DescriptionsNameTheFileAsGiven) {
  // The link leads into a missing folder; the message must show the link's name, not the path
  // behind it.
  fs::create_symlink("none/a.xls", File("link.xls"));
  for (const std::string& name : {File("none/a.xls"), File("link.xls")}) {
    try {
      ReplaceFile(name, WriteNew);
      ADD_FAILURE() << "no error for " << name;
    } catch (const AppError& e) {
      EXPECT_NE(e.description().find("「" + name + "」"), std::string::npos) << e.description();
    }
  }
}

// A child that replaces `path` and is ended by `signal` in the middle of writing.
int EndedInTheMiddle(const std::string& path, int signal, bool unnamed) {
  const pid_t child = ::fork();
  if (child == 0) {
    SetUnnamedTemporaryFilesForTesting(unnamed);
    try {
      ReplaceFile(path, [&](ReplacementFile& file) {
        file.Write("half", 4);
        ::kill(::getpid(), signal);
        ::pause();
      });
    } catch (...) {
    }
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

TEST_P(FileReplace, AnInterruptedOrTerminatedReplaceLeavesNoFileBehind) {
  WriteFile(File("a.xls"), kOld);
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // The child must still be seen to die of the signal itself, so a clean-up on the way out may
    // not turn it into an ordinary exit.
    EXPECT_EQ(EndedInTheMiddle(File("a.xls"), signal, GetParam()), signal);
    EXPECT_EQ(ReadFile(File("a.xls")), kOld);
    EXPECT_EQ(Tree(dir_.path()), (std::set<std::string>{"a.xls"}));
  }
}

TEST_P(FileReplace, AKilledReplaceLeavesAtMostAShortNameThatTheNextOneRemoves) {
  WriteFile(File("a.xls"), kOld);
  // SIGKILL cannot be caught, so no code of the child gets a chance to remove a named temporary
  // file.
  EXPECT_EQ(EndedInTheMiddle(File("a.xls"), SIGKILL, GetParam()), SIGKILL);
  EXPECT_EQ(ReadFile(File("a.xls")), kOld);
  const std::set<std::string> left = Tree(dir_.path());
  if (GetParam()) {
    EXPECT_EQ(left, (std::set<std::string>{"a.xls"})) << "an unnamed file goes with its process";
  } else {
    // The old file and the one leftover, whose name must be recognised as a temporary one for the
    // clean-up below to find it.
    ASSERT_EQ(left.size(), 2u);
    for (const std::string& name : left) {
      if (name != "a.xls") {
        EXPECT_TRUE(IsTemporaryFileName(name)) << name;
      }
    }
  }
  RemoveStaleTemporaryFiles(dir_.path().string());
  EXPECT_EQ(Tree(dir_.path()), (std::set<std::string>{"a.xls"}));
}

TEST(TemporaryFiles, OnlyFilesOfEndedProcessesAreStale) {
  // Unnamed files would never show in the folder, so this test needs the named kind.
  SetUnnamedTemporaryFilesForTesting(false);
  test_support::ScratchFolder dir("stale");
  // A live child holds a temporary file; this process holds one of its own.
  int ready[2], release[2];
  // The child writes to `ready` once its file exists and then blocks on `release`, which keeps it
  // alive during the first clean-up.
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    TemporaryFile file;
    char c = file.Create(dir.path().string()) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);
    ::_exit(0);  // without the destructor: the name stays, as after a kill
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  TemporaryFile own;
  ASSERT_EQ(own.Create(dir.path().string()), 0);
  WriteFile(dir.File(".~tvnot-one-of-ours"), "x");
  WriteFile(dir.File("list.xls"), "x");
  // The child's file, this process's own, the lookalike and the list: four names.
  ASSERT_EQ(Tree(dir.path()).size(), 4u);

  RemoveStaleTemporaryFiles(dir.path().string());
  EXPECT_EQ(Tree(dir.path()).size(), 4u) << "a running process's files stay";
  (void)!::write(release[1], "x", 1);
  ::waitpid(child, nullptr, 0);
  // Runs after waitpid, when the child is certain to be gone and its pid no longer belongs to it.
  RemoveStaleTemporaryFiles(dir.path().string());
  EXPECT_EQ(Tree(dir.path()).size(), 3u) << "the ended child's file goes, the rest stays";
  // Close takes the name of this process's own file away, which leaves just the two files that the
  // clean-up must not touch.
  EXPECT_EQ(own.Close(), 0);
  EXPECT_EQ(Tree(dir.path()), (std::set<std::string>{".~tvnot-one-of-ours", "list.xls"}));
  SetUnnamedTemporaryFilesForTesting(true);
}

// The picture spool: a file that reads back what was written and never shows
// in its folder; a folder that cannot take one gives a file elsewhere.
TEST(TemporaryFiles, AScratchFileHasNoNameAndReadsBack) {
  test_support::ScratchFolder dir("scratch");
  // A missing or unnamed folder is no error: the file is then made in P_tmpdir, and openedIn tells
  // the caller so.
  const struct {
    std::string folder;
    std::string openedIn;  // the folder the file is made in
    const char* what;
  } cases[] = {
      {dir.path().string(), dir.path().string(), "a folder that takes it"},
      {dir.File("missing"), P_tmpdir, "a folder that is not there"},
      {"", P_tmpdir, "no folder"},
  };
  for (const auto& c : cases) {
    std::string openedIn;
    std::FILE* f = OpenScratchFile(c.folder, &openedIn);
    ASSERT_NE(f, nullptr) << c.what;
    EXPECT_EQ(openedIn, c.openedIn) << c.what;
    ASSERT_GE(std::fputs("spooled", f), 0) << c.what;
    // A stream needs repositioning between writing and reading; rewind also flushes what was
    // written.
    std::rewind(f);
    // Seven characters and a terminating zero, which the zeroed array provides since fread adds
    // none.
    char back[8] = {};
    EXPECT_EQ(std::fread(back, 1, 7, f), 7u) << c.what;
    EXPECT_STREQ(back, "spooled") << c.what;
    // Looked at while the file is still open, so a name that is removed only on closing would be
    // noticed.
    EXPECT_TRUE(dir.Names().empty()) << c.what;
    std::fclose(f);
  }
  EXPECT_TRUE(dir.Names().empty());
}

}  // namespace
}  // namespace tavolen::platform
