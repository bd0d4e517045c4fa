/*
 * Answers lookups in an embeddedFS whose files are sorted by path. exists and readFile
 * binary-search for the path, while readDir scans every file and folds the paths below dir into
 * direct entries. Every path is first checked by validPath, so only clean relative paths or "."
 * can match anything. Errors are worded like the system's open, read and readdir failures.
 */
#include "resources.h"

#include <algorithm>

namespace velmora {
namespace {

// The prefix under which the entries of dir lie: "" for the root, else "dir/".
std::string childPrefix(std::string_view dir) {
  // For the root the prefix is empty, so every file lies below it.
  if (dir == ".") return {};
  std::string p(dir);
  p += '/';
  return p;
}

bool validPath(std::string_view p) {
  if (p == ".") return true;
  if (p.empty() || p.front() == '/' || p.back() == '/') return false;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = p.find('/', start);
    std::string_view elem = p.substr(start, slash == std::string_view::npos ? p.npos : slash - start);
    // An empty element comes from "a//b"; "." and ".." are not clean.
    if (elem.empty() || elem == "." || elem == "..") return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

}  // namespace

bool embeddedFS::exists(std::string_view path) const {
  if (!validPath(path)) return false;
  if (path == ".") return true;
  std::string prefix = childPrefix(path);
  // Files sorted by path: the file itself, or the first file below it as a folder.
  auto it = std::lower_bound(files_.begin(), files_.end(), path,
                             [](const embeddedFile& f, std::string_view p) { return f.path < p; });
  // Every path with path as a byte prefix sorts from lower_bound on. "a-b" starts with "a" but is
  // neither "a" nor below "a/", so the scan goes past it.
  for (; it != files_.end() && it->path.starts_with(path); ++it) {
    if (it->path == path || it->path.starts_with(prefix)) return true;
  }
  return false;
}

embeddedFS::content embeddedFS::readFile(std::string_view path) const {
  std::string p(path);
  // "." is a folder, so it goes straight to the error branch.
  if (validPath(path) && path != ".") {
    auto it = std::lower_bound(files_.begin(), files_.end(), path,
                               [](const embeddedFile& f, std::string_view q) { return f.path < q; });
    if (it != files_.end() && it->path == path) return {std::string(it->data), std::nullopt};
  }
  if (exists(path)) return {{}, "read " + p + ": is a directory"};
  return {{}, "open " + p + ": file does not exist"};
}

embeddedFS::listing embeddedFS::readDir(std::string_view dir) const {
  std::string d(dir);
  // exists also rejects unclean paths, so those report that no file exists.
  if (!exists(dir)) return {{}, "open " + d + ": file does not exist"};
  std::string prefix = childPrefix(dir);
  listing out;
  bool isFile = false;
  for (const auto& f : files_) {
    if (f.path == dir) isFile = true;
    if (!f.path.starts_with(prefix)) continue;
    std::string_view rest = f.path.substr(prefix.size());
    std::size_t slash = rest.find('/');
    entry e{std::string(rest.substr(0, slash)), slash != std::string_view::npos};
    // Paths that share "name/" sit next to each other in the sorted files, so comparing with the
    // last entry drops every repeat of a folder.
    if (!out.entries.empty() && out.entries.back().name == e.name) continue;  // a folder's next file
    out.entries.push_back(std::move(e));
  }
  // A file that is not a folder is reported only after the scan, which found nothing below it.
  if (isFile) return {{}, "readdir " + d + ": not a directory"};
  // Sorted paths put "a-b" before "a/x"; names alone sort "a" first.
  std::sort(out.entries.begin(), out.entries.end(),
            [](const entry& a, const entry& b) { return a.name < b.name; });
  return out;
}

}  // namespace velmora
