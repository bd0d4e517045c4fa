#include "app_search.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <string_view>

#include "paths.h"
#include "user_folders.h"

namespace velmora {
namespace {

bool hasWildcard(std::string_view s) { return s.find_first_of("*?[\\") != std::string_view::npos; }

// Whether the wildcard pattern names an entry below folder. The folder's path is
// taken as it is, whatever characters it holds (a home folder may be called
// "[x]" or "a*b"); only the pattern's elements are wildcards. Element by
// element: a wildcard element is compared with the listing of each folder
// found so far, a plain one appended; at the end only what lstat finds counts
// (a dangling link too).
bool expandsToSomething(const std::string& folder, std::string_view pattern) {
  std::vector<std::string> found{folder};
  std::string_view rest = pattern;
  while (!rest.empty() && !found.empty()) {
    const size_t slash = rest.find('/');
    const std::string elem(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (elem.empty()) continue;
    std::vector<std::string> next;
    for (const std::string& base : found) {
      const std::string prefix = base.empty() || base.ends_with('/') ? base : base + "/";
      if (!hasWildcard(elem)) {
        next.push_back(prefix + elem);
        continue;
      }
      DIR* dir = ::opendir(base.empty() ? "." : base.c_str());
      if (dir == nullptr) continue;  // missing, unreadable or not a folder: no match
      while (const dirent* d = ::readdir(dir)) {
        const std::string_view name = d->d_name;
        if (name == "." || name == "..") continue;
        if (::fnmatch(elem.c_str(), d->d_name, 0) == 0) next.push_back(prefix + d->d_name);
      }
      ::closedir(dir);
    }
    found = std::move(next);
  }
  struct stat st;
  for (const std::string& p : found)
    if (!p.empty() && ::lstat(p.c_str(), &st) == 0) return true;
  return false;
}

const std::vector<std::string>& wordApps() {
  static const std::vector<std::string> list{"Microsoft Word.app"};
  return list;
}
const std::vector<std::string>& browserApps() {
  static const std::vector<std::string> list{
      "Google Chrome.app", "Microsoft Edge.app", "Firefox.app", "Chromium.app",
      "Brave Browser.app", "Opera.app",          "Yandex.app",  "Arc.app"};
  return list;
}
const std::vector<std::string>& adobeApps() {
  static const std::vector<std::string> list{
      "Adobe InDesign*/*.app", "Adobe Photoshop*/*.app", "Adobe Illustrator*/*.app",
      "Adobe InCopy*/*.app"};
  return list;
}

}  // namespace

bool anyApp(const std::vector<std::string>& patterns, const std::string& apps) {
  for (const std::string& pattern : patterns) {
    const std::string userApps = join(home(), "Applications");
    for (const std::string& folder : {apps, userApps})
      // The folder's path cleaned as a join cleans it; the pattern's elements
      // are clean already.
      if (expandsToSomething(join(folder), pattern)) return true;
  }
  return false;
}

bool wordFound(const std::string& apps) { return anyApp(wordApps(), apps); }
bool browsersFound(const std::string& apps) { return anyApp(browserApps(), apps); }
bool adobeFound(const std::string& apps) { return anyApp(adobeApps(), apps); }

}  // namespace velmora
