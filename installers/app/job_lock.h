#pragma once
// One install or uninstall at a time per home folder, across processes: an
// advisory lock on the home folder itself, held for the whole job. It creates
// nothing, and it goes with the process, so a killed run leaves no stale lock.
#include <string>

#include "error.h"

namespace velmora {

/// The error of a job that finds another one running in the same home folder.
inline constexpr const char* jobRunning = "boshqa o‘rnatish yoki o‘chirish allaqachon ishlamoqda";

/// The lock of one job. Move-only; released when it goes (its descriptor is
/// closed), and never handed to a child (close-on-exec).
class jobLock {
 public:
  jobLock() = default;
  jobLock(jobLock&& other) noexcept;
  jobLock& operator=(jobLock&& other) noexcept;
  jobLock(const jobLock&) = delete;
  jobLock& operator=(const jobLock&) = delete;
  ~jobLock();

  /// Takes the lock of the folder home without waiting: jobRunning when another
  /// process holds it, "open <home>: <reason>" or "flock <home>: <reason>" when
  /// it cannot be taken at all. On an error the lock holds nothing.
  error take(const std::string& home);

 private:
  int fd_ = -1;
};

}  // namespace velmora
