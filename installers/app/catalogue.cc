/*
 * Builds the fixed catalogue of components, each paired with a detector closure that looks at the
 * machine, and turns detection results into JSON. components captures the application folder in
 * each detector, and detect runs the detectors in catalogue order. It drops legacy entries that
 * are not installed and stamps each kept result with its id and Legacy flag. componentIDs reads
 * the same catalogue without running any detector.
 */
#include "catalogue.h"

#include <sys/stat.h>

#include "paths.h"
#include "user_folders.h"

namespace velmora {

nlohmann::ordered_json toJSON(const status& s) {
  nlohmann::ordered_json j;
  j["id"] = s.ID;
  j["found"] = s.Found;
  j["installed"] = s.Installed;
  j["default"] = s.Default;
  // Written only when set, so a current component's object keeps exactly four keys.
  if (s.Legacy) j["legacy"] = true;
  return j;
}

nlohmann::ordered_json toJSON(const std::vector<status>& list) {
  nlohmann::ordered_json j = nlohmann::ordered_json::array();
  for (const status& s : list) j.push_back(toJSON(s));
  return j;
}

std::string statusJSON(const std::vector<status>& list, int indent) {
  // The replace handler writes malformed UTF-8 as U+FFFD instead of letting dump throw.
  return toJSON(list).dump(indent, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

constexpr const char* wordManifest =
    "Library/Containers/com.microsoft.Word/Data/Documents/wef/uz-tovra-gondel.xml";

// A detector of a component without a host application: only its marker
// below the product folder counts.
std::function<status()> markerOnly(std::vector<std::string> marker) {
  return [marker = std::move(marker)] {
    // The marker's elements follow docsDir(), so {"Google Docs", "Code.gs"} tests docsDir()/Google
    // Docs/Code.gs.
    std::vector<std::string> path{docsDir()};
    path.insert(path.end(), marker.begin(), marker.end());
    status s;
    s.Found = true;
    s.Installed = exists(path);
    return s;
  };
}

}  // namespace

status detectWord(const std::string& apps) {
  status s;
  s.Installed = exists(home(), wordManifest);
  s.Found = wordFound(apps);
  return s;
}

std::vector<component> components(const std::string& apps) {
  return {
      {"word", false,
       [apps] {
         status s = detectWord(apps);
         // Word is pre-selected when either the application or an earlier install is present.
         s.Default = s.Found || s.Installed;
         return s;
       }},
      {"browser", false,
       [apps] {
         status s;
         s.Found = browsersFound(apps);
         s.Installed = exists(docsDir(), "Browser", "Chrome-Edge", "manifest.json");
         s.Default = s.Found;
         return s;
       }},
      {"wordpress", false, markerOnly({"WordPress", "velmora-wordpress.zip"})},
      {"gdocs", false, markerOnly({"Google Docs", "Code.gs"})},
      {"adobe", false,
       [apps] {
         status s;
         s.Found = adobeFound(apps);
         s.Installed = exists(docsDir(), "Adobe", "velmora-adobe-uxp.ccx");
         s.Default = s.Found;
         return s;
       }},
      {"batch", true, markerOnly({"Batch", "velmora-batch.mjs"})},
  };
}

std::vector<status> detect(const std::string& apps) {
  const std::vector<component> catalogue = components(apps);
  std::vector<status> out;
  out.reserve(catalogue.size());
  for (const component& c : catalogue) {
    status s = c.detector();
    // A retired component appears only while something of it remains to remove.
    if (c.legacy && !s.Installed) continue;
    s.ID = c.id;
    s.Legacy = c.legacy;
    out.push_back(std::move(s));
  }
  return out;
}

std::vector<std::string> componentIDs(bool includeLegacy) {
  std::vector<std::string> ids;
  // Built with the default folder; the detectors are created but never called here.
  for (const component& c : components())
    if (includeLegacy || !c.legacy) ids.push_back(c.id);
  return ids;
}

bool exists(const std::vector<std::string>& elems) {
  struct stat st;
  return ::stat(join(elems).c_str(), &st) == 0;
}

}  // namespace velmora
