#pragma once
// Which display servers the environment names and can be reached, read before
// the toolkit starts: starting it towards a Wayland server that is not there
// makes GLib create a runtime folder below HOME (~/.cache) when
// XDG_RUNTIME_DIR is unset, and window mode without a window writes nothing.
#include <sys/stat.h>

#include <string>

#include "posix.h"

namespace velmora {

/// Whether DISPLAY names an X server (it is not looked for: an X name may be a
/// host and port).
inline bool x11Named() { return !envOr("DISPLAY").empty(); }

/// Whether WAYLAND_DISPLAY names a socket that is there: an absolute path, or
/// a name in XDG_RUNTIME_DIR (without which a relative name leads nowhere).
inline bool waylandThere() {
  const std::string name = envOr("WAYLAND_DISPLAY");
  if (name.empty()) return false;
  std::string path = name;
  if (name.front() != '/') {
    const std::string runtime = envOr("XDG_RUNTIME_DIR");
    if (runtime.empty()) return false;
    path = runtime + "/" + name;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace velmora
