#include "job_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace velmora {

error jobLock::take(const std::string& home) {
  fd_.reset();
  // The home folder itself rather than a lock file in it: nothing is created,
  // so a refused or failed job leaves the home folder exactly as it was.
  fd f(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!f.valid()) {
    // No folder to work in: the scripts would refuse it too.
    if (errno == ENOENT || errno == ENOTDIR) return failure("open", home, errno);
    return std::nullopt;  // a folder that cannot be opened for reading (mode 0311)
  }
  if (int e = lockNow(f.get())) {
    if (e == EWOULDBLOCK) return jobRunning;
    return std::nullopt;  // no flock here (ENOLCK, EBADF on NFS, EOPNOTSUPP)
  }
  fd_ = std::move(f);
  return std::nullopt;
}

}  // namespace velmora
