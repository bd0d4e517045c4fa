#include "job_lock.h"

#include <cerrno>
#include <utility>

namespace velmora {

error jobLock::take(const std::string& home) {
  fd_.reset();
  // The home folder itself rather than a lock file in it: nothing is created,
  // so a refused or failed job leaves the home folder exactly as it was.
  lockedFolder l = lockFolder(home, false);
  if (l.folder.valid()) {
    fd_ = std::move(l.folder);
    return std::nullopt;
  }
  if (l.openFailed) {
    // No folder to work in: the scripts would refuse it too.
    if (l.err == ENOENT || l.err == ENOTDIR) return failure("open", home, l.err);
    return std::nullopt;  // a folder that cannot be opened for reading (mode 0311)
  }
  if (l.err == EWOULDBLOCK) return jobRunning;
  return std::nullopt;  // no flock here (ENOLCK, EBADF on NFS, EOPNOTSUPP)
}

}  // namespace velmora
