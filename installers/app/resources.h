#pragma once
// Files compiled into the program: the page, the folder "embed/" (the scripts
// and the icon) and the folder "payload/" (the component files for offline
// installs). All of it is read-only and lives as long as the program.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace velmora {

/// One file of an embedded tree: its slash-separated path from the tree's root
/// ("payload/manifest.xml") and its bytes.
struct embeddedFile {
  std::string_view path;
  std::string_view data;
};

/// A read-only tree of files. Folders are implied by the files' paths; paths are
/// clean and relative ("embed/mac.sh"); "." names the root.
class embeddedFS {
 public:
  /// One entry of a folder listing.
  struct entry {
    std::string name;  ///< the bare name inside the folder
    bool dir = false;  ///< a sub-folder
  };
  struct listing {
    std::vector<entry> entries;
    error err;
  };
  struct content {
    std::string data;
    error err;
  };

  /// An empty tree.
  constexpr embeddedFS() = default;
  /// The tree of these files. They must be sorted by path in byte order, with no
  /// path twice and none that is also a folder; the caller keeps them alive.
  constexpr explicit embeddedFS(std::span<const embeddedFile> files) : files_(files) {}

  /// The folder's entries in byte order of their names; an error ("open x: file
  /// does not exist", "readdir x: not a directory") when dir is no folder.
  listing readDir(std::string_view dir) const;
  /// True when path names a file or a folder of the tree.
  bool exists(std::string_view path) const;
  /// The whole file; an error ("open x: file does not exist", "read x: is a
  /// directory") otherwise.
  content readFile(std::string_view path) const;

 private:
  std::span<const embeddedFile> files_;
};

/// The folder "embed/": "embed/mac.sh", "embed/mac-uninstall.sh", "embed/icon.png".
extern const embeddedFS embedFS;
/// The folder "payload/" as the build filled it: "payload/manifest.xml", ...
extern const embeddedFS payloadFS;
/// The setup page's HTML; empty when the build had none.
extern const std::string_view pageHTML;

}  // namespace velmora
