#include "job_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace velmora {
namespace {

// Not strerror: a job runs on its own thread in window mode.
std::string failure(const char* call, const std::string& path, int err) {
  return std::string(call) + " " + path + ": " + std::generic_category().message(err);
}

}  // namespace

jobLock::jobLock(jobLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

jobLock& jobLock::operator=(jobLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

jobLock::~jobLock() {
  if (fd_ >= 0) ::close(fd_);
}

error jobLock::take(const std::string& home) {
  // The home folder itself rather than a lock file in it: nothing is created,
  // so a refused or failed job leaves the home folder exactly as it was.
  int fd = ::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failure("open", home, errno);
  int r;
  do {
    r = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (r != 0 && errno == EINTR);
  if (r != 0) {
    const int e = errno;
    ::close(fd);
    if (e == EWOULDBLOCK) return jobRunning;
    return failure("flock", home, e);
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return std::nullopt;
}

}  // namespace velmora
