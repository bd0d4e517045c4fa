#pragma once
// Fresh temporary folders, each locked while its run lives and removed by its
// owner; and the tidy-up of those that killed runs left behind.
#include <string>

#include "error.h"
#include "posix.h"

namespace velmora {

/// The outcome of tempDir: the new folder's path and its lock, or the error.
struct tempResult {
  std::string path;
  error err;
  /// The folder opened and holding an exclusive flock: the mark of a live
  /// run, for as long as any copy of it is open. Invalid where the file
  /// system has no flock (no tidy-up can lock, and so remove, the folder
  /// either).
  fd lock;
};

/// The error of tempDir for a parent that every user may write to and that
/// lacks the sticky bit; the parent's path follows it.
inline constexpr const char* unsafeTemp = "vaqtinchalik papkaga hamma yoza oladi, sticky bit esa yo‘q: ";

/// Creates a new, empty folder "velmora-setup-<random uint32>" with mode 0700
/// (umask applies) in TMPDIR, or "/tmp" when TMPDIR is empty; a parent that
/// every user may write to without the sticky bit is refused (unsafeTemp
/// followed by the parent as given), nothing made in it. A name clash draws
/// a new number, at most 10000 tries in all; any other failure ends at once with
/// a message naming the path ("mkdir /x/velmora-setup-12: No such file or
/// directory"). The new folder is locked (tempResult::lock); a folder that a
/// tidy-up (removeDeadTemps) took between its making and its locking is left
/// to it, and another name drawn. Removing the folder, before the lock goes, is
/// the caller's duty.
tempResult tempDir();

/// Removes, with everything in them, the tempDir folders of runs that have
/// ended without removing them (a killed program): in the parent that tempDir
/// uses, each real folder (not a link) of this user named "velmora-setup-"
/// and decimal digits whose lock can be taken at once. Folders of live runs
/// (locked), of other users, look-alike names and other entries are left as
/// they are; every failure is ignored.
void removeDeadTemps();

/// A folder made by tempDir, owned: removed with everything in it exactly
/// once, by remove() or by the owner's end, whichever comes first (failures
/// ignored); its lock is released only after that, so that no tidy-up takes
/// it before. Move-only; an empty owner holds nothing.
class tempFolder {
 public:
  tempFolder() = default;
  tempFolder(std::string path, fd lock) : path_(std::move(path)), lock_(std::move(lock)) {}
  tempFolder(tempFolder&& other) noexcept;
  tempFolder& operator=(tempFolder&& other) noexcept;
  tempFolder(const tempFolder&) = delete;
  tempFolder& operator=(const tempFolder&) = delete;
  ~tempFolder() { remove(); }

  /// The folder's path; "" when empty.
  const std::string& path() const { return path_; }
  /// The folder's lock descriptor; -1 for none.
  int lock() const { return lock_.get(); }
  /// Removes the folder now; later calls do nothing.
  void remove();

 private:
  std::string path_;
  fd lock_;
};

}  // namespace velmora
