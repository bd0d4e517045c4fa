#pragma once
// The catalogue of components and their detection.
#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_search.h"

namespace velmora {

/// One component's detection result.
struct status {
  std::string ID;
  bool Found = false;      ///< the host application or prerequisite is present
  bool Installed = false;  ///< the component's marker exists
  bool Default = false;    ///< pre-selected when the page first shows the list
  bool Legacy = false;     ///< retired: offered for removal only
};

/// The JSON object of a status: "id", "found", "installed", "default" in that
/// order, then "legacy": true only when Legacy is set.
nlohmann::ordered_json toJSON(const status& s);
/// An array of such objects, in list order.
nlohmann::ordered_json toJSON(const std::vector<status>& list);
/// The JSON text of a list: compact when indent < 0 (the page's reply), else
/// indented by indent blanks per level with no final line end (the detection
/// report uses 2). No HTML escaping here: the identifiers are plain ASCII
/// letters; the window's encoder escapes "<", ">" and "&" if it must.
std::string statusJSON(const std::vector<status>& list, int indent = -1);

/// The Word add-in's manifest below the home folder, tested first (links
/// followed, any kind of entry) as Installed; then Found = wordFound(apps).
/// ID empty, Default and Legacy false: the catalogue fills them.
status detectWord(const std::string& apps = systemApps);

/// One catalogue entry.
struct component {
  std::string id;
  bool legacy = false;
  /// Looks at the machine; returns ID empty and Legacy false (detect fills them).
  std::function<status()> detector;
};

/// The catalogue, in its fixed order: word, browser, wordpress, gdocs, adobe,
/// batch (legacy). The detectors search apps in place of "/Applications".
std::vector<component> components(const std::string& apps = systemApps);

/// Every detector in catalogue order; a legacy entry only when installed. ID and
/// Legacy come from the catalogue. Never fails: what cannot be seen is absent.
std::vector<status> detect(const std::string& apps = systemApps);

/// The catalogue's ids in order, the legacy ones only when includeLegacy.
std::vector<std::string> componentIDs(bool includeLegacy);

/// True when the joined path names an existing entry of any kind, links
/// followed; false on any failure.
bool exists(const std::vector<std::string>& elems);
template <class... Parts>
  requires(std::convertible_to<const Parts&, std::string_view> && ...)
bool exists(const Parts&... parts) {
  return exists(std::vector<std::string>{std::string(std::string_view(parts))...});
}

}  // namespace velmora
