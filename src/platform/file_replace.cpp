#include "platform/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "core/app_error.h"
#include "platform/file_error.h"
#include "platform/temporary_file.h"

namespace tavolen::platform {
namespace {

// The new content: a TemporaryFile with a stdio stream on it. The stream's
// writes go through Replacement, which keeps the first failure's errno for the
// error that ReplaceFile throws, whoever wrote.
class Replacement final : public ReplacementFile {
 public:
  explicit Replacement(const std::string& path) : path_(path) {}
  ~Replacement() override {
    if (stream_) std::fclose(stream_);
  }

  // Returns 0 or errno.
  int Create(const std::string& folder) {
    if (int err = file_.Create(folder)) return err;
    cookie_io_functions_t io{};
    io.write = &Replacement::CookieWrite;
    io.seek = &Replacement::CookieSeek;
    io.close = [](void*) { return 0; };  // the descriptor is the TemporaryFile's
    stream_ = ::fopencookie(this, "w", io);
    if (!stream_) return errno != 0 ? errno : ENOMEM;
    return 0;
  }

  TemporaryFile& file() { return file_; }

  std::FILE* Stream() override { return stream_; }

  void Write(const void* data, std::size_t size) override {
    if (size == 0) return;
    if (std::fwrite(data, 1, size, stream_) != size) FailFile(Error(), path_, FileAction::kWrite);
  }

  // Flushes and closes the stream. Returns 0 or errno.
  int FinishStream() {
    if (!stream_) return EBADF;
    const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
    std::fclose(stream_);
    stream_ = nullptr;
    return flushed && error_ == 0 ? 0 : Error();
  }

 private:
  int Error() const { return error_ != 0 ? error_ : EIO; }

  static ssize_t CookieWrite(void* cookie, const char* data, std::size_t size) {
    auto* self = static_cast<Replacement*>(cookie);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t written = ::write(self->file_.fd(), data + done, size - done);
      if (written < 0) {
        if (errno == EINTR) continue;
        if (self->error_ == 0) self->error_ = errno;
        break;
      }
      if (written == 0) {
        if (self->error_ == 0) self->error_ = EIO;
        break;
      }
      done += static_cast<std::size_t>(written);
    }
    return static_cast<ssize_t>(done);
  }

  static int CookieSeek(void* cookie, off64_t* offset, int whence) {
    auto* self = static_cast<Replacement*>(cookie);
    const off64_t at = ::lseek64(self->file_.fd(), *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
  }

  std::string path_;
  TemporaryFile file_;
  std::FILE* stream_ = nullptr;
  int error_ = 0;
};


// Whether the kernel's protected-symlinks rule lets this process follow the
// link `link` (lstat `info`): outside a sticky folder that everyone may write,
// always; inside one, when the link is ours or the folder owner's.
bool MayFollow(const std::string& link, const struct stat& info) {
  if (info.st_uid == ::geteuid()) return true;
  struct stat folder {};
  if (::stat(FolderOf(link).c_str(), &folder) != 0) return false;
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || info.st_uid == folder.st_uid;
}

}  // namespace

std::string LinkTarget(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    if (!MayFollow(current, info)) FailFile(kUntrustedLink, path, FileAction::kWrite);
    std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
    const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return path;
    target.resize(static_cast<std::size_t>(length));
    if (target.empty()) return path;
    if (target.front() != '/') {
      const std::size_t slash = current.find_last_of('/');
      if (slash != std::string::npos) target = current.substr(0, slash + 1) + target;
    }
    current = target;
  }
  return path;
}

void ReplaceFile(const std::string& path, const std::function<void(ReplacementFile&)>& fill, bool durable) {
  const std::string target = LinkTarget(path);
  const std::string folder = FolderOf(target);

  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0) FailFile(errno, path, FileAction::kWrite);
  if (!S_ISDIR(folderInfo.st_mode)) FailFile(ENOTDIR, path, FileAction::kWrite);

  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) FailFile(errno, path, FileAction::kWrite);  // links in a loop
  if (exists) {
    if (S_ISDIR(old.st_mode)) FailFile(EISDIR, path, FileAction::kWrite);
    if (!S_ISREG(old.st_mode)) FailFile(kNotRegularFile, path, FileAction::kWrite);
    // A file without any write permission is read-only for everyone, the
    // superuser included; the rename would otherwise replace it all the same.
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) FailFile(kReadOnlyFile, path, FileAction::kWrite);
    // Nor is another user's file ours to replace, even in a folder that we may write.
    if (::access(target.c_str(), W_OK) != 0 && errno != EROFS) FailFile(errno, path, FileAction::kWrite);
  }

  Replacement replacement(path);
  if (int err = replacement.Create(folder)) FailFile(err, path, FileAction::kWrite);
  TemporaryFile& file = replacement.file();
  if (exists) {
    if (::fchmod(file.fd(), old.st_mode & 07777) != 0) FailFile(errno, path, FileAction::kWrite);
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      // Only the superuser can give the file back to its owner; others keep theirs.
      (void)!::fchown(file.fd(), old.st_uid, old.st_gid);
    }
  }

  fill(replacement);

  int err = replacement.FinishStream();
  if (err == 0 && durable) err = file.Sync();
  if (err == 0) err = file.PutInPlace(target);
  if (err != 0) FailFile(err, path, FileAction::kWrite);
  (void)file.Close();
  if (!durable) return;

  // The rename itself is made durable; a folder that cannot be synced is no failure.
  const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd >= 0) {
    (void)::fsync(folderFd);
    ::close(folderFd);
  }
}

}  // namespace tavolen::platform
