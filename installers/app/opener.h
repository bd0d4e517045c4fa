#pragma once
// The system's opener: a URL or a folder handed to the program that shows it.
#include <string>

namespace velmora {

/// The system's opener, started by openURL.
inline constexpr const char* systemOpener = "/usr/bin/open";

/// Starts opener with target as its only argument, standard input, output and
/// error on /dev/null, and returns at once. Never waits for the opener and
/// ignores every failure; a detached thread collects the opener when it ends,
/// so no zombie stays behind.
void openURL(const std::string& target, const std::string& opener = systemOpener);

}  // namespace velmora
