#include "system/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

constexpr int kMostKept = 100;

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A copy of `from` as `to`, with its owner, group and mode, where the file system links none.
int copy_file(const std::string& from, const std::string& to, const struct stat& info) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return errno;
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return errno;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 ||
        (n > 0 && !write_all(out.get(), std::string_view(buffer, static_cast<std::size_t>(n))))) {
      const int error = errno;
      ::unlink(to.c_str());
      return error;
    }
    if (n == 0) break;
  }
  if ((::fchown(out.get(), info.st_uid, info.st_gid) != 0 && errno != EPERM) ||
      ::fchmod(out.get(), info.st_mode & 07777) != 0 || ::fsync(out.get()) != 0) {
    const int error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

// The original, kept under the first free name.
int keep_original(const std::string& path, const struct stat& info, std::string& kept) {
  for (int n = 0; n < kMostKept; ++n) {
    kept = path + ".orig" + (n == 0 ? std::string() : "." + std::to_string(n));
    if (::link(path.c_str(), kept.c_str()) == 0) return 0;
    if (errno == EEXIST) continue;
    if (errno != EPERM && errno != EXDEV && errno != EMLINK && errno != ENOTSUP) return errno;
    const int error = copy_file(path, kept, info);
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

}  // namespace

int replace_file(const std::string& path, std::string_view bytes, std::string& kept) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return errno;
  const std::string target = real;
  struct stat info {};
  if (::stat(target.c_str(), &info) != 0) return errno;
  const std::size_t slash = target.rfind('/');
  std::string temporary = target.substr(0, slash + 1) + ".pelmirad-check.XXXXXX";
  Fd fd(::mkstemp(temporary.data()));
  if (fd.get() < 0) return errno;
  const auto fail = [&]() {
    const int error = errno;
    ::unlink(temporary.c_str());
    return error;
  };
  // The owner and group need root where they are another user's; the mode does not.
  if (!write_all(fd.get(), bytes) ||
      (::fchown(fd.get(), info.st_uid, info.st_gid) != 0 &&
       (info.st_uid != ::geteuid() ||
        ::fchown(fd.get(), static_cast<uid_t>(-1), info.st_gid) != 0)) ||
      ::fchmod(fd.get(), info.st_mode & 07777) != 0 || ::fsync(fd.get()) != 0) {
    return fail();
  }
  if (::close(fd.release()) != 0) return fail();
  if (const int error = keep_original(target, info, kept); error != 0) {
    ::unlink(temporary.c_str());
    return error;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    ::unlink(kept.c_str());
    return error;
  }
  // The rename lasts once the folder is synced.
  Fd folder(::open(target.substr(0, slash + 1).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  return 0;
}
