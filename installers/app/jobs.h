#pragma once
// The install and uninstall jobs: the check of the selection, the offline
// payload staged into a temporary folder, the script's environment and the run.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"
#include "posix.h"
#include "resources.h"
#include "temp_dir.h"

namespace velmora {

class app;

/// The error of an offline install in a program that carries no payload.
inline constexpr const char* noPayload = "bu dastur ichida oflayn paket yo‘q";

/// The errors of an install or uninstall whose HOME is empty or relative: the
/// scripts would write relative to the working folder.
inline constexpr const char* noHome = "uy papkasi (HOME) berilmagan";
inline constexpr const char* relativeHome = "uy papkasi (HOME) to‘liq yo‘l emas: ";

/// Writes data as the new file path (it must not exist) with mode 0644, the
/// creation mask applied, in one write call (a short write is continued);
/// "open <path>: <reason>", "write <path>: <reason>" or "close <path>: <reason>"
/// on failure, the partial file then left to the caller's clean-up.
using fileWriter = std::function<error(const std::string& path, std::string_view data)>;
error writeNewFile(const std::string& path, std::string_view data);

/// The payload folder of one install job: borrowed (an override folder,
/// VELMORA_PAYLOAD, never touched) or a staged copy owned as a tempFolder,
/// removed with everything in it exactly once: by cleanup() or when it goes,
/// whichever comes first. Move-only; empty when there is no payload.
class payloadFolder {
 public:
  payloadFolder() = default;
  /// A folder that belongs to someone else: path only, nothing to remove.
  static payloadFolder borrowed(std::string path);
  /// A folder this job made, with its lock (tempDir): removed by cleanup(),
  /// the lock released after it.
  static payloadFolder owned(std::string path, fd lock = fd());

  /// The folder's path; "" when there is no payload.
  const std::string& path() const { return owned_.path().empty() ? borrowed_ : owned_.path(); }
  /// The owned folder's lock descriptor; -1 for none.
  int lock() const { return owned_.lock(); }
  /// Removes an owned folder now (failures ignored); later calls do nothing.
  void cleanup() { owned_.remove(); }

 private:
  std::string borrowed_;
  tempFolder owned_;
};

/// The outcome of payload: the folder, or the error (and no folder on disk).
struct payloadResult {
  payloadFolder folder;
  error err;
};

/// True when fs holds "payload/manifest.xml" or VELMORA_PAYLOAD is non-empty.
bool hasPayload(const embeddedFS& fs = payloadFS);

/// The payload folder for an install:
/// - VELMORA_PAYLOAD non-empty: its value unchanged, borrowed (never tested,
///   written or removed);
/// - no payload in fs: the empty path;
/// - otherwise a fresh tempDir folder holding every file of fs's "payload"
///   folder except "README.md" and sub-folders, in byte order of their names,
///   each written whole by write. A failure to list, read or write removes the
///   folder before its error is returned.
payloadResult payload(const embeddedFS& fs = payloadFS, const fileWriter& write = writeNewFile);

/// The install job: known(ids, false); HOME checked (noHome, relativeHome
/// followed by its value) and locked (jobLock, held to the end; a lock that
/// cannot be taken for a reason other than another job goes unlocked); the
/// temporary folders of dead runs removed (removeDeadTemps); the payload;
/// then "mac.sh" run with
/// "VELMORA_UI=1", "VELMORA_ONLY=<ids joined by ','>" and, for mode "offline"
/// exactly, "VELMORA_SRC=<folder>" (noPayload when there is none, nothing run),
/// for any other mode "VELMORA_FALLBACK=<folder>" when there is one. Only mode
/// "online" fetches the script. The staged folder is gone when it returns.
error doInstall(app& a, const std::string& mode, const std::vector<std::string>& ids,
                const embeddedFS& fs = payloadFS, const fileWriter& write = writeNewFile);

/// The uninstall job: known(ids, true), HOME checked and locked as for an
/// install, the dead runs' temporary folders removed, then "mac-uninstall.sh"
/// (never fetched)
/// run with "VELMORA_UI=1" and "VELMORA_ONLY=<ids joined by ','>".
error doUninstall(app& a, const std::vector<std::string>& ids);

}  // namespace velmora
