#pragma once
// The search for installed host applications in the application folders.
#include <string>
#include <vector>

namespace velmora {

/// The system's application folder. Every call that searches it takes it as a
/// parameter with this default, so tests can point it at a scratch folder.
inline constexpr const char* systemApps = "/Applications";

/// True when one of the wildcard patterns ("Adobe InDesign*/*.app") matches an
/// entry in apps, then in join(home(), "Applications"), pattern by pattern.
/// "*" matches within one element, names compared byte for byte, dot names
/// included; a plain path matches any existing entry, a dangling link too.
/// Whatever cannot be read holds no match. Only the patterns are wildcards: the
/// two folders' paths are taken as they are, "[", "*", "?" and "\" included.
bool anyApp(const std::vector<std::string>& patterns, const std::string& apps = systemApps);

/// The three host tests: Microsoft Word; any of eight browsers; any of four
/// Adobe applications.
bool wordFound(const std::string& apps = systemApps);
bool browsersFound(const std::string& apps = systemApps);
bool adobeFound(const std::string& apps = systemApps);

}  // namespace velmora
