#include "platform/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <random>

#include "platform/cleanup_on_signal.h"

namespace tavolen::platform {
namespace {

// ".~tv", four characters for the machine, six hexadecimal digits of the
// process id and six random characters: twenty bytes, whatever the target's
// name is.
constexpr const char kPrefix[] = ".~tv";
constexpr std::size_t kPrefixLength = 4;
constexpr std::size_t kHostLength = 4;
constexpr std::size_t kPidLength = 6;
constexpr std::size_t kRandomLength = 6;
constexpr std::size_t kNameLength = kPrefixLength + kHostLength + kPidLength + kRandomLength;
constexpr const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";  // 32

std::atomic<bool> unnamedAllowed{true};

// Four characters that stand for this machine, so that a run never removes
// the files of a run on another machine sharing the folder.
std::string HostTag() {
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char* c = host; *c; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  std::string tag;
  for (std::size_t i = 0; i < kHostLength; ++i, hash >>= 5) tag += kDigits[hash & 31];
  return tag;
}

const std::string& Host() {
  static const std::string tag = HostTag();
  return tag;
}

std::string PidText(long pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%06lx", pid & 0xFFFFFFL);
  return text;
}

std::string NewName() {
  static thread_local std::mt19937_64 random{std::random_device{}() ^ static_cast<std::uint64_t>(::getpid())};
  std::string name = kPrefix + Host() + PidText(::getpid());
  for (std::size_t i = 0; i < kRandomLength; ++i) name += kDigits[random() & 31];
  return name;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool ProcLinksWork() {
  static const bool works = ::access("/proc/self/fd", X_OK) == 0;
  return works;
}

// Links the unnamed file `fd` in under `path`.
int LinkUnnamed(int fd, const std::string& path) {
  char proc[64];
  std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, proc, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int err = errno;
  if (err != ENOENT || ProcLinksWork()) return err;
  return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

}  // namespace

TemporaryFile::~TemporaryFile() {
  Forget();
  if (fd_ >= 0) ::close(fd_);
}

void TemporaryFile::Forget() {
  if (named_.empty()) return;
  ::unlink(named_.c_str());
  ForgetOnSignal(named_);
  named_.clear();
}

int TemporaryFile::Create(const std::string& folder, unsigned mode) {
  if (fd_ >= 0) return EBUSY;
  folder_ = folder.empty() ? "." : folder;
  if (unnamedAllowed.load() && ProcLinksWork()) {
    const int fd = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) {
      fd_ = fd;
      return 0;
    }
    // File systems without unnamed files say so in several ways.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = Join(folder_, NewName());
    // Registered before it exists: a signal in between removes nothing of anyone else's.
    RemoveOnSignal(path);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd >= 0) {
      (void)::flock(fd, LOCK_EX | LOCK_NB);  // in use: see RemoveStaleTemporaryFiles
      fd_ = fd;
      named_ = path;
      return 0;
    }
    const int err = errno;
    ForgetOnSignal(path);
    if (err != EEXIST && err != EINTR) return err;
  }
  return EEXIST;
}

int TemporaryFile::Sync() {
  if (fd_ < 0) return EBADF;
  if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) return errno;
  return 0;
}

int TemporaryFile::PutInPlace(const std::string& target) {
  if (fd_ < 0) return EBADF;
  if (!named_.empty()) {
    if (::rename(named_.c_str(), target.c_str()) != 0) return errno;
    ForgetOnSignal(named_);
    named_.clear();
    return 0;
  }
  // An unnamed file cannot be linked over an existing name: it gets a short
  // name first, for the moment until the rename.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = Join(folder_, NewName());
    RemoveOnSignal(path);
    const int err = LinkUnnamed(fd_, path);
    if (err == 0) {
      if (::rename(path.c_str(), target.c_str()) == 0) {
        ForgetOnSignal(path);
        return 0;
      }
      const int renameError = errno;
      ::unlink(path.c_str());
      ForgetOnSignal(path);
      return renameError;
    }
    ForgetOnSignal(path);
    if (err != EEXIST) return err;
  }
  return EEXIST;
}

int TemporaryFile::Close() {
  Forget();
  if (fd_ < 0) return 0;
  const int result = ::close(fd_);
  fd_ = -1;
  return result == 0 || errno == EINTR ? 0 : errno;
}

std::string NewTemporaryFileName(const std::string& folder) { return Join(folder.empty() ? "." : folder, NewName()); }

bool IsTemporaryFileName(const std::string& name) {
  if (name.size() != kNameLength || name.compare(0, kPrefixLength, kPrefix) != 0) return false;
  for (std::size_t i = kPrefixLength; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'v'))) return false;
  }
  return true;
}

void RemoveStaleTemporaryFiles(const std::string& folder) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const std::string ownPid = PidText(::getpid());
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (!IsTemporaryFileName(name)) continue;
    // Only this machine's files, of processes that have ended.
    if (name.compare(kPrefixLength, kHostLength, Host()) != 0) continue;
    const std::string pidText = name.substr(kPrefixLength + kHostLength, kPidLength);
    if (pidText == ownPid) continue;
    const long pid = std::strtol(pidText.c_str(), nullptr, 16);
    if (pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
    const std::string path = Join(folder, name);
    // A file still in use by its writer (the process id was taken again) stays.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(dir);
}

void SetUnnamedTemporaryFilesForTesting(bool allowed) { unnamedAllowed.store(allowed); }

std::FILE* OpenScratchFile(const std::string& folder, std::string* openedIn) {
  if (!folder.empty()) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
      std::string name = folder;
      if (name.back() != '/') name.push_back('/');
      name += ".~tvXXXXXX";
      fd = ::mkostemp(name.data(), O_CLOEXEC);
      if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd >= 0) {
      if (std::FILE* f = ::fdopen(fd, "w+b")) {
        if (openedIn) *openedIn = folder;
        return f;
      }
      ::close(fd);
    }
  }
  // glibc's tmpfile() makes its file in P_tmpdir, whatever TMPDIR says.
  std::FILE* f = std::tmpfile();
  if (f && openedIn) *openedIn = P_tmpdir;
  return f;
}

}  // namespace tavolen::platform
