#include "platform/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "core/app_error.h"
#include "platform/cleanup_on_signal.h"
#include "platform/file_error.h"
#include "platform/file_replace.h"
#include "platform/temporary_file.h"

namespace tavolen::platform {
namespace {

// Our lock files say who holds them in the office suites' format; the last
// field, where an office suite names its profile, marks them as ours.
constexpr const char kOurMark[] = "tavolen:";

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// ",USER,HOST,DD.MM.YYYY HH:MM,tavolen:PID;"
std::string LockContent() {
  std::string user = "Tavolen";
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name) user = std::string(pw->pw_name) + " (Tavolen)";
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  char when[32] = {};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local)) std::strftime(when, sizeof when, "%d.%m.%Y %H:%M", &local);
  return "," + user + "," + host + "," + when + "," + kOurMark + std::to_string(::getpid()) + ";";
}

bool IsOurs(const std::string& content) { return content.find(std::string(",") + kOurMark) != std::string::npos; }

std::string ReadSome(int fd) {
  char buffer[1024];
  const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

// A lock file as one look at it found it: removed (a lock file of ours whose
// run has ended, its advisory lock gone with it, or no file at all), or
// there still, with what it says (empty when it cannot be read).
struct LockLook {
  bool removed = false;
  std::string content;
};

// Opens and reads the lock file `path` once, and removes it when it is stale.
LockLook RemoveIfStale(const std::string& path) {
  LockLook look;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    look.removed = errno == ENOENT;
    return look;
  }
  struct stat opened {}, named {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) look.content = ReadSome(fd);
  if (S_ISREG(opened.st_mode) && IsOurs(look.content) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      ::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev) {
    look.removed = ::unlink(path.c_str()) == 0;
  }
  ::close(fd);
  return look;
}

// Removes the lock files of ended runs and the temporary files of ended processes in `folder`.
void RemoveStale(const std::string& folder) {
  RemoveStaleTemporaryFiles(folder);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() > 8 && name.compare(0, 7, ".~lock.") == 0 && name.back() == '#') {
      RemoveIfStale(Join(folder, name));
    }
  }
  ::closedir(dir);
}

// Writes `content` to `fd` (what a signal or a full disk leaves unwritten
// does not matter: office suites read what they can).
void WriteLockContent(int fd) {
  const std::string content = LockContent();
  (void)!::write(fd, content.data(), content.size());
}

// Makes the lock file `lockFile` in `folder`, held (flock) and holding our
// content from the moment it has its name: it is written under a temporary
// name and linked in, so a run killed at any moment never leaves an empty
// lock file, which no later run could tell from one being made. Where the
// file system has no hard links, it is created in place instead. Returns the
// descriptor, or minus the errno (EEXIST: a lock file is there).
int CreateLockFile(const std::string& lockFile, const std::string& folder) {
  const std::string staging = NewTemporaryFileName(folder);
  RemoveOnSignal(staging);
  int fd = ::open(staging.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd >= 0) {
    (void)::flock(fd, LOCK_EX | LOCK_NB);
    WriteLockContent(fd);
    const int linked = ::link(staging.c_str(), lockFile.c_str());
    const int err = errno;
    ::unlink(staging.c_str());
    ForgetOnSignal(staging);
    if (linked == 0) return fd;
    ::close(fd);
    if (err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EMLINK) return -err;
  } else {
    ForgetOnSignal(staging);
  }
  fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return -errno;
  (void)::flock(fd, LOCK_EX | LOCK_NB);
  WriteLockContent(fd);
  return fd;
}

// Whether a program holds a POSIX write lock on the file (office suites lock
// the files they open, where the system allows).
bool LockedByAnotherProgram(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  const bool locked = ::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  ::close(fd);
  return locked;
}

// Checks that the existing file `target` may be replaced by this process.
void CheckReplaceable(const std::string& target, const std::string& path) {
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) FailFile(errno, path, FileAction::kWrite);
    return;
  }
  if (S_ISDIR(info.st_mode)) FailFile(EISDIR, path, FileAction::kWrite);
  if (!S_ISREG(info.st_mode)) FailFile(kNotRegularFile, path, FileAction::kWrite);
  if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) FailFile(kReadOnlyFile, path, FileAction::kWrite);
  if (::access(target.c_str(), W_OK) != 0) FailFile(errno, path, FileAction::kWrite);
  if (LockedByAnotherProgram(target)) FailFile(kHeldOpen, path, FileAction::kWrite);
}

}  // namespace

std::string LockFileFor(const std::string& path) {
  const std::string folder = FolderOf(path);
  const std::string name = NameOf(path);
  long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (limit <= 0) limit = NAME_MAX;
  if (name.size() + 8 <= static_cast<std::size_t>(limit)) return Join(folder, ".~lock." + name + "#");
  // No office suite can keep a lock file for such a name; ours gets a short one.
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
  char text[40];
  std::snprintf(text, sizeof text, ".~lock.%016llx#", static_cast<unsigned long long>(hash));
  return Join(folder, text);
}

std::string LockHolder(const std::string& path) {
  std::string target = path;
  try {
    target = LinkTarget(path);
  } catch (...) {
  }
  const int fd = ::open(LockFileFor(target).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return {};
  const std::string content = ReadSome(fd);
  ::close(fd);
  // ",USER,HOST,DATE,..." : the first two fields.
  std::string fields[2];
  std::size_t at = content.find(',');
  for (std::string& field : fields) {
    if (at == std::string::npos) break;
    const std::size_t next = content.find_first_of(",;\r\n", at + 1);
    field = content.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next != std::string::npos && content[next] == ',' ? next : std::string::npos;
  }
  if (fields[0].empty()) return {};
  return fields[1].empty() ? fields[0] : fields[0] + "@" + fields[1];
}

std::unique_ptr<OutputFile> OutputFile::Take(const std::string& path) {
  std::unique_ptr<OutputFile> output(new OutputFile);
  output->path_ = path;
  output->target_ = LinkTarget(path);
  output->folder_ = FolderOf(output->target_);

  struct stat folderInfo {};
  if (::stat(output->folder_.c_str(), &folderInfo) != 0) FailFile(errno, path, FileAction::kWrite);
  if (!S_ISDIR(folderInfo.st_mode)) FailFile(ENOTDIR, path, FileAction::kWrite);
  RemoveStale(output->folder_);
  CheckReplaceable(output->target_, path);

  // The lock file: another run's (locked), an office suite's for a file that
  // exists, or one we cannot replace, all mean the file is in use.
  output->lockFile_ = LockFileFor(output->target_);
  struct stat lockInfo {};
  if (::lstat(output->lockFile_.c_str(), &lockInfo) == 0) {
    const bool targetExists = ::access(output->target_.c_str(), F_OK) == 0;
    if (const LockLook look = RemoveIfStale(output->lockFile_); !look.removed) {
      // An office suite's lock left for a file that is gone holds nothing; an
      // empty one is a run's that is just taking its file.
      const bool leftOver = !look.content.empty() && !IsOurs(look.content) && !targetExists;
      if (!leftOver || ::unlink(output->lockFile_.c_str()) != 0) FailFile(kHeldOpen, path, FileAction::kWrite);
    }
  }

  // Registered before it exists, so that a signal in between leaves nothing.
  RemoveOnSignal(output->lockFile_);
  const int fd = CreateLockFile(output->lockFile_, output->folder_);
  if (fd < 0) {
    ForgetOnSignal(output->lockFile_);
    FailFile(-fd == EEXIST ? kHeldOpen : -fd, path, FileAction::kWrite);
  }
  output->lockFd_ = fd;
  struct stat created {};
  if (::fstat(fd, &created) == 0) output->lockInode_ = created.st_ino;

  output->workingCopy_ = NewTemporaryFileName(output->folder_);
  RemoveOnSignal(output->workingCopy_);
  return output;
}

OutputFile::~OutputFile() { Release(); }

void OutputFile::Release() {
  if (!placed_ && !workingCopy_.empty()) ::unlink(workingCopy_.c_str());
  if (!workingCopy_.empty()) ForgetOnSignal(workingCopy_);
  workingCopy_.clear();
  if (lockFd_ >= 0) {
    // Only our own lock file goes, not one that an office suite put in its place.
    struct stat named {};
    if (::lstat(lockFile_.c_str(), &named) == 0 && named.st_ino == lockInode_) ::unlink(lockFile_.c_str());
    ForgetOnSignal(lockFile_);
    ::close(lockFd_);
    lockFd_ = -1;
  }
}

void OutputFile::PutInPlace() {
  // An office suite that opened the file in spite of our lock replaced the lock file.
  struct stat named {};
  if (::lstat(lockFile_.c_str(), &named) != 0 || named.st_ino != lockInode_) {
    FailFile(kHeldOpen, path_, FileAction::kWrite);
  }
  CheckReplaceable(target_, path_);
  struct stat old {};
  if (::stat(target_.c_str(), &old) == 0) {
    if (::chmod(workingCopy_.c_str(), old.st_mode & 07777) != 0) FailFile(errno, path_, FileAction::kWrite);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      // Only the superuser can give the file back to its owner; others keep theirs.
      (void)!::chown(workingCopy_.c_str(), old.st_uid, old.st_gid);
    }
  }
  if (::rename(workingCopy_.c_str(), target_.c_str()) != 0) FailFile(errno, path_, FileAction::kWrite);
  placed_ = true;
  ForgetOnSignal(workingCopy_);
  const int folderFd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    (void)::fsync(folderFd);
    ::close(folderFd);
  }
}

}  // namespace tavolen::platform
