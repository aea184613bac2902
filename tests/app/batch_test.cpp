// The batch command as a user of it sees it: exit status, the message on
// standard output and the progress on standard error.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <csignal>
#include <functional>
#include <thread>
#include <cstdlib>
#include <future>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/scratch_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kBatch = TAVOLEN_BINARY_DIR "/tavolen-batch";
const std::string kSettingsFixture = TAVOLEN_TEST_DATA_DIR "/generation/app/Ostrel.ini";
const std::string kTemplate = TAVOLEN_SOURCE_DIR "/templates/list.dat";
const std::string kPhoto = TAVOLEN_TEST_DATA_DIR "/e2e/photos/rose.jpg";

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

using tavolen::test_support::ReadFile;
using tavolen::test_support::WriteFile;

// Reads everything from `fd` until its writers are gone (EIO ends a
// terminal whose other side was closed).
std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
  return text;
}

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appFolder = root + "/app";
    outFolder = root + "/out/";
    fs::create_directory(appFolder);
    fs::create_directory(outFolder);
    fs::copy_file(kSettingsFixture, appFolder + "/Ostrel.ini");
    WriteFile(root + "/p1.jpg", "not looked at before the copy");
  }

  // Runs the batch command; its standard error goes to a file, or to a
  // terminal when `errToTerminal`.
  Result Run(const std::vector<std::string>& args, const std::string& program = kBatch, bool errToTerminal = false) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int outPipe[2];
    EXPECT_EQ(pipe(outPipe), 0);
    int terminal = -1;
    std::string terminalName;
    if (errToTerminal) {
      terminal = posix_openpt(O_RDWR | O_NOCTTY);
      EXPECT_GE(terminal, 0);
      EXPECT_EQ(grantpt(terminal), 0);
      EXPECT_EQ(unlockpt(terminal), 0);
      terminalName = ptsname(terminal);
    }
    const std::string errFile = root + "/stderr-" + std::to_string(++runs) + ".txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    if (errToTerminal) {
      posix_spawn_file_actions_addclose(&actions, terminal);
      posix_spawn_file_actions_addopen(&actions, 2, terminalName.c_str(), O_RDWR | O_NOCTTY, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // The user's folders lie in the scratch folder, never in the real home.
    std::vector<std::string> variables = {"HOME=" + root + "/home", "XDG_CONFIG_HOME=" + root + "/config",
                                          "XDG_CACHE_HOME=" + root + "/cache"};
    for (char** v = environ; *v != nullptr; ++v) {
      const std::string variable = *v;
      if (variable.rfind("HOME=", 0) != 0 && variable.rfind("XDG_CONFIG_HOME=", 0) != 0 &&
          variable.rfind("XDG_CACHE_HOME=", 0) != 0) {
        variables.push_back(variable);
      }
    }
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    Result result;
    if (spawned != 0) {
      close(outPipe[0]);
      if (terminal >= 0) close(terminal);
      ADD_FAILURE() << "cannot start " << program;
      return result;
    }
    result.out = ReadAll(outPipe[0]);
    close(outPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (errToTerminal) {
      // The child has ended, so the terminal holds all it wrote; reading
      // stops at the first empty read.
      fcntl(terminal, F_SETFL, O_NONBLOCK);
      result.err = ReadAll(terminal);
      close(terminal);
    } else {
      result.err = ReadFile(errFile);
    }
    return result;
  }

  // The shipped template in the program folder.
  void UseRealTemplate() { fs::copy_file(kTemplate, appFolder + "/list.dat"); }

  std::atomic<int> runs{0};
  const tavolen::test_support::ScratchFolder scratch{"batch"};
  std::string root = scratch.path().string();
  std::string appFolder, outFolder;
};

const std::string kMissingTemplate = "ファイルが存在しません。\nlist.datを同一フォルダに格納下さい。\n";

TEST_F(BatchTest, AFinishedRunPrintsItsMessageAndOneProgressLinePerPhotograph) {
  UseRealTemplate();
  Result r = Run({"--program-folder", appFolder, "--folder", outFolder, "--file-name", "台帳", "--title", "題",
                  "--subtitle=副題", "--comment", "", kPhoto, kPhoto, kPhoto});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "終了\n");
  // One line per photograph, then how many pictures the save has ready,
  // ending with all of them; the message on standard output is the end.
  EXPECT_TRUE(std::regex_match(r.err, std::regex("1/3\n2/3\n3/3\n(保存中 [0-3]/3\n)*保存中 3/3\n"))) << r.err;
  EXPECT_TRUE(fs::is_regular_file(outFolder + "台帳.xls"));
  EXPECT_NE(ReadFile(outFolder + "台帳.xls"), ReadFile(kTemplate));
}

TEST_F(BatchTest, OnATerminalTheProgressIsOneLineRewrittenInPlace) {
  UseRealTemplate();
  std::vector<std::string> args = {"--program-folder", appFolder, "--folder", outFolder, "--file-name", "a"};
  for (int i = 0; i < 10; ++i) args.push_back(kPhoto);
  Result r = Run(args, kBatch, true);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "終了\n");
  // The terminal turns each line break into CR LF.
  // Each caption erases what is left of a longer one.
  EXPECT_TRUE(std::regex_match(r.err, std::regex("\r1/10\x1b\\[K\r2/10\x1b\\[K\r3/10\x1b\\[K\r4/10\x1b\\[K\r5/10\x1b\\[K"
                                                 "\r6/10\x1b\\[K\r7/10\x1b\\[K\r8/10\x1b\\[K\r9/10\x1b\\[K\r10/10\x1b\\[K"
                                                 "(\r保存中 [0-9]+/10\x1b\\[K)*\r保存中 10/10\x1b\\[K\r\n")))
      << r.err;

  // A run that stops part-way still ends its progress line.
  WriteFile(root + "/bad.jpg", "not a photograph");
  r = Run({"--program-folder", appFolder, "--folder", outFolder, "--file-name", "b", kPhoto, root + "/bad.jpg", kPhoto},
          kBatch, true);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("ｴﾗｰNo:", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "\r1/3\x1b[K\r2/3\x1b[K\r\n");
}

TEST_F(BatchTest, InputChecksPrintTheirMessageAndExitWithOne) {
  WriteFile(root + "/blank-list.txt", "\n\r\n\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* out;
  };
  const std::vector<Case> cases = {
      {"no folder", {"--file-name", "a", root + "/p1.jpg"}, "フォルダを指定下さい。\n"},
      {"empty folder text", {"--folder=", "--file-name", "a", root + "/p1.jpg"}, "フォルダを指定下さい。\n"},
      {"no file name", {"--folder", outFolder, root + "/p1.jpg"}, "ファイル名を指定下さい。\n"},
      {"no photographs", {"--folder", outFolder, "--file-name", "a"}, "ファイルを選択下さい。\n"},
      {"a list of blank lines",
       {"--folder", outFolder, "--file-name", "a", "--list", root + "/blank-list.txt"},
       "ファイルを選択下さい。\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--program-folder", appFolder};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_TRUE(fs::is_empty(outFolder));
}

TEST_F(BatchTest, MissingTemplateOrOutputFolderPrintsTheTemplateMessage) {
  WriteFile(root + "/list.txt", "\xEF\xBB\xBF" + root + "/p1.jpg\r\n\r\n" + root + "/p1.jpg\n");
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  const std::vector<Case> cases = {
      {"no list.dat", {"--folder", outFolder, "--file-name", "a", root + "/p1.jpg"}},
      {"photographs from a list", {"--folder", outFolder, "--file-name", "a", "--list", root + "/list.txt"}},
      {"a photograph named like an option", {"--folder", outFolder, "--file-name", "a", "--", "--title"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--program-folder", appFolder};
    args.insert(args.end(), c.args.begin(), c.args.end());
    Result r = Run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, kMissingTemplate);
    EXPECT_EQ(r.err, "");  // nothing placed: no progress either
  }
  EXPECT_TRUE(fs::is_empty(outFolder));

  // With the template there, a missing output folder is named as such.
  WriteFile(appFolder + "/list.dat", "template");
  Result r = Run({"--program-folder", appFolder, "--folder", root + "/nowhere/", "--file-name", "a", root + "/p1.jpg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "出力フォルダが存在しません。\n" + root + "/nowhere/\n");

  // A folder that is there and a name with a "/" in it: the name is what is wrong.
  r = Run({"--program-folder", appFolder, "--folder", outFolder, "--file-name", "sub/name", root + "/p1.jpg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "ファイル名に使用できない文字「/」が含まれています。\nsub/name\n");
}

TEST_F(BatchTest, TheFolderTextIsJoinedToTheFileNameAsTyped) {
  UseRealTemplate();
  // "out" without its slash names the file "outsite.xls" beside the folder.
  Result r = Run({"--program-folder", appFolder, "--folder", root + "/out", "--file-name", "site", kPhoto});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(fs::is_regular_file(root + "/outsite.xls"));
  EXPECT_TRUE(fs::is_empty(outFolder));
}

TEST_F(BatchTest, AnOutputFileHeldOpenIsNotOverwritten) {
  WriteFile(appFolder + "/list.dat", "template");
  WriteFile(outFolder + "site.xls", "open in a spreadsheet program");
  WriteFile(outFolder + ".~lock.site.xls#", ",someone,desk7,01.01.2027 10:00,file:///home/someone/.config/lo;");
  Result r =
      Run({"--program-folder", appFolder, "--folder", outFolder, "--file-name", "site.xls", root + "/p1.jpg"});
  EXPECT_EQ(r.status, 1);
  // The known message, then the file and who holds it, from its lock file.
  EXPECT_EQ(r.out, "Excelファイルが開かれています。\nExcelファイルを閉じて下さい。\n本ソフトを終了します。\nファイル「" +
                       outFolder + "site.xls」は他のプログラムが開いているため書き込めません。\n使用中: someone@desk7\n");
  EXPECT_EQ(ReadFile(outFolder + "site.xls"), "open in a spreadsheet program");
}

TEST_F(BatchTest, UnreadableSettingsPrintTheirMessageAndRunNothing) {
  fs::remove(appFolder + "/Ostrel.ini");
  UseRealTemplate();
  Result r = Run({"--program-folder", appFolder, "--folder", outFolder, "--file-name", "a", kPhoto});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("Ostrel.ini"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_TRUE(fs::is_empty(outFolder));
}

TEST_F(BatchTest, TheProgramFolderIsTheExecutablesFolderByDefault) {
  const std::string copy = appFolder + "/tavolen-batch";
  fs::copy_file(kBatch, copy);
  fs::permissions(copy, fs::perms::owner_all);
  // Settings found beside the program, template missing there.
  Result r = Run({"--folder", outFolder, "--file-name", "a", root + "/p1.jpg"}, copy);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kMissingTemplate);
  // Both beside it: the run finishes.
  UseRealTemplate();
  r = Run({"--folder", outFolder, "--file-name", "a", kPhoto}, copy);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "終了\n");
}

TEST_F(BatchTest, HelpAndVersionExitWithZero) {
  Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: tavolen-batch", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("Ostrel.ini"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
  r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  const std::string prefix = "tavolen-batch ";
  ASSERT_GT(r.out.size(), prefix.size() + 1) << r.out;
  EXPECT_EQ(r.out.substr(0, prefix.size()), prefix);
  const std::string version = r.out.substr(prefix.size(), r.out.size() - prefix.size() - 1);
  // A release ("0.1"), or a build of a commit ("0.1+git20270102.005752.2546de8").
  const std::size_t git = version.find("+git");
  const std::string release = version.substr(0, git);
  EXPECT_TRUE(!release.empty() && std::isdigit(static_cast<unsigned char>(release.front())) &&
              release.find_first_not_of("0123456789.") == std::string::npos)
      << r.out;
  if (git != std::string::npos) {
    const std::string commit = version.substr(git + 4);  // YYYYMMDD.HHMMSS.HASH
    ASSERT_GE(commit.size(), 8u + 1 + 6 + 1 + 7) << r.out;
    EXPECT_EQ(commit.substr(0, 15).find_first_not_of("0123456789."), std::string::npos) << r.out;
    EXPECT_EQ(commit[8], '.');
    EXPECT_EQ(commit[15], '.');
    EXPECT_EQ(commit.find_first_not_of("0123456789abcdef", 16), std::string::npos) << r.out;
  }
  EXPECT_EQ(r.out.back(), '\n');
  EXPECT_EQ(r.err, "");
}

TEST_F(BatchTest, AProgramFolderWithoutSettingsUsesTheUsersFolderAndTheSharedData) {
  // Laid out as installed: bin/ and share/tavolen/ side by side.
  const std::string bin = root + "/usr/bin";
  const std::string data = root + "/usr/share/tavolen/";
  fs::create_directories(bin);
  fs::create_directories(data);
  fs::copy_file(kSettingsFixture, data + "Ostrel.ini");
  fs::copy_file(kTemplate, data + "list.dat");
  const std::string user = root + "/config/tavolen/";
  const std::vector<std::string> args = {"--program-folder", bin, "--folder", outFolder, "--file-name", "a", kPhoto};
  Result r = Run(args);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadFile(user + "Ostrel.ini"), ReadFile(kSettingsFixture));
  EXPECT_TRUE(fs::is_regular_file(outFolder + "a.xls"));
  // The user's own template, under a Windows name, is the one copied: the
  // message about it not being a workbook names it, and the earlier workbook stays.
  const std::string earlier = ReadFile(outFolder + "a.xls");
  WriteFile(user + "LIST.DAT", "the user's template");
  r = Run(args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(user + "LIST.DAT"), std::string::npos) << r.out;
  EXPECT_EQ(ReadFile(outFolder + "a.xls"), earlier);
  EXPECT_TRUE(fs::is_empty(bin));
}

// The list is read as a stream, one path a line: lines end with LF, CR LF or
// CR alone; blank lines are skipped. A NUL byte, a line longer than a path, a
// list that never ends and a pipe that nobody writes are refused with the
// line they stopped at (exit status 2) instead of using up the memory or
// waiting for ever, in the words of the window's reader, which is the same.
TEST_F(BatchTest, TheListIsReadAsABoundedStream) {
  UseRealTemplate();
  const std::string p = kPhoto;
  const std::string fifo = root + "/list.fifo";
  struct Case {
    const char* what;
    std::function<std::string()> list;  // the list's name
    int photos;                         // the entries read, or 0 when refused
    const char* refusal;                // what standard error says then
  };
  const auto file = [&](const std::string& content) {
    return [this, content] {
      WriteFile(root + "/list.txt", content);
      return root + "/list.txt";
    };
  };
  std::thread writer;
  const auto pipeWriting = [&](std::function<void(int)> write) {
    return [&, write] {
      fs::remove(fifo);
      EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
      writer = std::thread([&, write] {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) write(fd);
        if (fd >= 0) close(fd);
      });
      return fifo;
    };
  };
  const std::vector<Case> cases = {
      {"lines ended by CR alone", file(p + "\r" + p + "\r" + p), 3, nullptr},
      {"mixed line ends, blank lines and lines of blanks", file(p + "\r\n" + p + "\n\n   \n\t\r\n\r" + p + "\n"), 3,
       nullptr},
      {"a byte order mark", file("\xEF\xBB\xBF" + p + "\n" + p), 2, nullptr},
      {"a NUL inside a line", file(p + "\n" + p + std::string(1, '\0') + "x\n" + p), 0, "の 2 行目に NUL 文字（値 0 のバイト）があります。"},
      {"a line longer than a path", file(p + "\n" + std::string(5000, 'a')), 0, "の 2 行目の写真の名前が 4095 バイトを超えています。"},
      {"more photographs than a workbook takes", [&] {
         std::string lines;
         for (int i = 0; i <= 65536; ++i) lines += "/p.jpg\n";
         return file(lines)();
       },
       0, "の 65537 行目で、写真が 65536 枚を超えます。"},
      {"a device of NUL bytes", [] { return std::string("/dev/zero"); }, 0, "の 1 行目に NUL 文字（値 0 のバイト）があります。"},
      {"a pipe written and closed", pipeWriting([&](int fd) {
         const std::string lines = p + "\n" + p + "\n";
         EXPECT_EQ(::write(fd, lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
       }),
       2, nullptr},
      {"a pipe that never ends", pipeWriting([&](int fd) {
         signal(SIGPIPE, SIG_IGN);
         const std::string lines(1 << 16, '\n');
         while (::write(fd, lines.data(), lines.size()) > 0) {
         }
       }),
       0, "行目で、リストが 64 MB を超えます。"},
      {"a pipe without a writer",
       [&] {
         fs::remove(fifo);
         EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
         return fifo;
       },
       0, "の 1 行目で、10 秒待っても続きが届きません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string list = c.list();
    Result r = Run({"--program-folder", appFolder, "--folder", outFolder, "--file-name", "a", "--list", list});
    if (writer.joinable()) writer.join();
    if (c.refusal) {
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      // The message "リストを開く" shows for the same list.
      EXPECT_EQ(r.err.rfind("tavolen-batch: リスト「" + list + "」の ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.status, 0) << r.out;
      const std::string count = std::to_string(c.photos);
      EXPECT_EQ(r.err.rfind("1/" + count + "\n", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(count + "/" + count + "\n"), std::string::npos) << r.err;
    }
  }
}

// A run that fits in the address space succeeds under every limit on it
// (ulimit -v), not only between the bands where the threads' allocation
// arenas could not be reserved (before: error 7 at 304, 368, ... 944 MB on a
// machine of 15 cores, for a run whose peak is 25 MB).
TEST_F(BatchTest, ARunThatFitsSucceedsUnderEveryAddressSpaceLimit) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves far more address space than any of these limits";
#endif
  UseRealTemplate();
  const std::vector<std::string> photos = {TAVOLEN_TEST_DATA_DIR "/picture/ColorfulCups_2560x1600.jpg",
                                           TAVOLEN_TEST_DATA_DIR "/picture/Dune.jpg",
                                           TAVOLEN_TEST_DATA_DIR "/picture/FallenLeaf_2560x1600.jpg", kPhoto};
  for (int megabytes = 240; megabytes <= 960; megabytes += 16) {
    SCOPED_TRACE(megabytes);
    std::vector<std::string> args = {"-c", "ulimit -v " + std::to_string(megabytes * 1024) + " && exec \"$@\"", "sh",
                                     kBatch, "--no-cache", "--program-folder", appFolder, "--folder", outFolder,
                                     "--file-name", "limited", "--"};
    for (int i = 0; i < 5; ++i) args.insert(args.end(), photos.begin(), photos.end());
    Result r = Run(args, "/bin/sh");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "終了\n");
  }
}

// A disk that fills up gives one message wherever the run's writes meet it:
// the template's copy, the pictures' scratch file, the saved workbook. A
// limit on the size of a file (ulimit -f, with SIGXFSZ ignored, as no
// privilege is needed for it) makes each write past it fail with EFBIG,
// as a full disk does with ENOSPC; the limits below go from one block,
// where the copy fails, in steps of 512 bytes to the first that fits.
TEST_F(BatchTest, AFullDiskGivesOneMessageNamingTheOutputFolderWhereverItFills) {
  const std::string photo = TAVOLEN_TEST_DATA_DIR "/e2e/photos/has-lens-info.jpg";
  const std::string folder = outFolder.substr(0, outFolder.size() - 1);
  const std::string message = "ｴﾗｰNo:61\n場所、ｴﾗｰNo、内容を控え連絡下さい。内容:ディスクの空き容量が足りません。フォルダ「" +
                              folder + "」のあるディスクがいっぱいです。\n";
  for (const char* format : {"list.dat", "list.xlsx"}) {
    SCOPED_TRACE(format);
    fs::copy_file(TAVOLEN_SOURCE_DIR "/templates/" + std::string(format), appFolder + "/list.dat",
                  fs::copy_options::overwrite_existing);
    int failed = 0;
    bool finished = false;
    for (int blocks = 1; blocks <= 400 && !finished; ++blocks) {
      SCOPED_TRACE(blocks);
      Result r = Run({"-c", "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + " && exec \"$@\"", "sh", kBatch,
                      "--no-cache", "--program-folder", appFolder, "--folder", outFolder, "--file-name", "full", "--",
                      photo, photo},
                     "/bin/sh");
      finished = r.status == 0;
      if (finished) {
        EXPECT_EQ(r.out, "終了\n");
        continue;
      }
      ++failed;
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, message);
      EXPECT_TRUE(fs::is_empty(outFolder)) << "a failed run leaves nothing";
    }
    EXPECT_TRUE(finished);
    // The copy (smaller than the template), the scratch file and the save all met the limit.
    EXPECT_GT(failed, 12);
    fs::remove_all(outFolder);
    fs::create_directory(outFolder);
  }
}

// Memory running out is error 7 and its one text wherever a run meets it:
// the settings, the template's parts and streams (libzip's and zlib's
// allocations included), the pictures, the save. The limits on the address
// space go in steps of 256 KB from where the program cannot even be loaded
// (the loader's or GLib's own failure, before the program prints anything)
// to where the run fits (before: 1004 "…を書き込めません。読み込みに失敗しました"
// and "…を保存できません。メモリが不足しています。" for an .xlsx template, and
// "文字コードの変換（コードページ932）を利用できません" for the settings).
TEST_F(BatchTest, MemoryRunningOutIsErrorSevenWhereverTheRunMeetsIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves far more address space than any of these limits";
#endif
  const std::string photos[] = {TAVOLEN_TEST_DATA_DIR "/e2e/photos/rose.jpg",
                                TAVOLEN_TEST_DATA_DIR "/e2e/photos/has-lens-info.jpg"};
  const std::string memory = "メモリが不足しています。";
  for (const char* format : {"list.dat", "list.xlsx"}) {
    SCOPED_TRACE(format);
    fs::copy_file(TAVOLEN_SOURCE_DIR "/templates/" + std::string(format), appFolder + "/list.dat",
                  fs::copy_options::overwrite_existing);
    fs::remove_all(outFolder);
    fs::create_directory(outFolder);
    int outOfMemory = 0;
    bool finished = false;
    for (int kilobytes = 48 * 1024; kilobytes <= 160 * 1024 && !finished; kilobytes += 256) {
      SCOPED_TRACE(kilobytes);
      Result r = Run({"-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$@\"", "sh", kBatch, "--no-cache",
                      "--program-folder", appFolder, "--folder", outFolder, "--file-name", "memory", "--", photos[0],
                      photos[1]},
                     "/bin/sh");
      EXPECT_TRUE(fs::is_empty(outFolder) || r.status == 0) << "a failed run leaves nothing";
      if (r.status == 0) {
        finished = true;
        EXPECT_EQ(r.out, "終了\n");
      } else if (r.status == 1) {
        ++outOfMemory;
        const bool numbered = r.out == "ｴﾗｰNo:7\n場所、ｴﾗｰNo、内容を控え連絡下さい。内容:" + memory + "\n" ||
                              r.out.rfind("ｴﾗｰNo:7\n場所、ｴﾗｰNo、内容を控え連絡下さい。内容:" + memory + "画像：", 0) == 0;
        // The settings' own message, which names the file and the key, then the cause.
        const bool settings = r.out.rfind("設定ファイル「", 0) == 0 && r.out.find("を読み込めません。" + memory) != std::string::npos;
        EXPECT_TRUE(numbered || settings) << r.out;
      } else {
        EXPECT_EQ(r.out, "") << "the program began and ended without its message";
      }
    }
    EXPECT_TRUE(finished);
    EXPECT_GT(outOfMemory, 0);
  }
}

TEST_F(BatchTest, UnusableCommandLinesExitWithTwo) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string problem;  // the first line, in Japanese as every message
  };
  const std::vector<Case> cases = {
      {"unknown option", {"--program-folder", appFolder, "--colour", "red"}, "オプション「--colour」はありません。"},
      {"an option of another program", {"--program-folder", appFolder, "--path", outFolder},
       "オプション「--path」はありません。"},
      {"option without its value", {"--program-folder", appFolder, "--folder"}, "オプション「--folder」には値が要ります。"},
      {"list and photographs", {"--program-folder", appFolder, "--list", root + "/x.txt", root + "/p1.jpg"},
       "--list と写真のどちらか一方を指定してください。"},
      {"unreadable list",
       {"--program-folder", appFolder, "--folder", outFolder, "--file-name", "a", "--list", root + "/none"},
       "ファイル「" + root + "/none」が見つかりません。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result r = Run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "tavolen-batch: " + c.problem);
    EXPECT_NE(r.err.find("usage: tavolen-batch"), std::string::npos) << r.err;
  }
  EXPECT_TRUE(fs::is_empty(outFolder));
}

}  // namespace

// Photographs large enough to be stored downscaled, so that the cache keeps them.
const std::vector<std::string> kLargePhotos = {TAVOLEN_TEST_DATA_DIR "/picture/ColorfulCups_2560x1600.jpg",
                                               TAVOLEN_TEST_DATA_DIR "/picture/Dune.jpg",
                                               TAVOLEN_TEST_DATA_DIR "/picture/FallenLeaf_2560x1600.jpg"};

std::vector<std::string> CacheEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (const auto& e : fs::directory_iterator(folder)) {
    if (e.path().extension() == ".tvp") names.push_back(e.path().filename().string());
  }
  return names;
}

// By default the prepared pictures are kept in $XDG_CACHE_HOME/tavolen/ and
// taken from there by the next run; --no-cache neither takes nor keeps any.
// Every workbook is byte for byte the one written without the cache.
TEST_F(BatchTest, TheCacheIsUsedByDefaultAndLeftAloneWithNoCache) {
  UseRealTemplate();
  auto run = [&](const std::string& name, std::vector<std::string> extra) {
    std::vector<std::string> args = {"--program-folder", appFolder, "--folder", outFolder, "--file-name", name};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back("--");
    args.insert(args.end(), kLargePhotos.begin(), kLargePhotos.end());
    Result r = Run(args);
    EXPECT_EQ(r.status, 0) << name << r.out << r.err;
    EXPECT_EQ(r.out, "終了\n") << name;
    return ReadFile(outFolder + name + ".xls");
  };
  const std::string cacheFolder = root + "/cache/tavolen";
  const std::string plain = run("plain", {"--no-cache"});
  EXPECT_FALSE(fs::exists(cacheFolder));
  EXPECT_EQ(run("first", {}), plain);
  const auto entries = CacheEntries(cacheFolder);
  EXPECT_EQ(entries.size(), kLargePhotos.size());
  EXPECT_EQ(run("second", {}), plain);
  EXPECT_EQ(CacheEntries(cacheFolder), entries);
  // With --no-cache even a damaged entry is not looked at; without, it is
  // found out and replaced.
  for (const auto& name : entries) WriteFile(cacheFolder + "/" + name, "damaged");
  EXPECT_EQ(run("ignored", {"--no-cache"}), plain);
  EXPECT_EQ(ReadFile(cacheFolder + "/" + entries[0]), "damaged");
  EXPECT_EQ(run("repaired", {}), plain);
  EXPECT_NE(ReadFile(cacheFolder + "/" + entries[0]), "damaged");

  // Two runs at once on one cache.
  fs::remove_all(cacheFolder);
  auto a = std::async(std::launch::async, [&] { return run("together-a", {}); });
  auto b = std::async(std::launch::async, [&] { return run("together-b", {}); });
  EXPECT_EQ(a.get(), plain);
  EXPECT_EQ(b.get(), plain);
  EXPECT_EQ(CacheEntries(cacheFolder).size(), kLargePhotos.size());

  // A cache folder that cannot be made: the run goes on without a word.
  fs::remove_all(root + "/cache");
  WriteFile(root + "/cache", "a file where the cache folder would be");
  EXPECT_EQ(run("no-folder", {}), plain);
}
