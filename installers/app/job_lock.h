#pragma once
// One install or uninstall at a time per home folder, across processes: an
// advisory lock on the home folder itself, held for the whole job. It creates
// nothing, and it goes with the last process that holds it: the program hands
// it to the script, so it lasts as long as anything of the job runs, and a
// killed job leaves no stale lock.
#include <string>

#include "error.h"
#include "posix.h"

namespace velmora {

/// The error of a job that finds another one running in the same home folder.
inline constexpr const char* jobRunning = "boshqa o‘rnatish yoki o‘chirish allaqachon ishlamoqda";

/// The lock of one job. Move-only; released when it goes (its descriptor is
/// closed) and no copy handed to a child is open any more. Close-on-exec: only
/// a child it is handed to on purpose holds it.
class jobLock {
 public:
  /// Takes the lock of the folder home without waiting: jobRunning when another
  /// process holds it; "open <home>: <reason>" when home is missing or not a
  /// folder. Where the lock cannot be taken for any other reason (a folder
  /// that may not be read, a file system without flock, an NFS server that
  /// refuses an exclusive lock on a read-only open), nothing is held and the
  /// job goes on unlocked. On an error the lock holds nothing.
  error take(const std::string& home);

  /// The locked descriptor; -1 when nothing is held.
  int descriptor() const { return fd_.get(); }

 private:
  fd fd_;
};

}  // namespace velmora
