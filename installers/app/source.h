#pragma once
// Where the install and uninstall scripts come from: an override folder, the
// product's web site (online installs only) or the copy the program carries.
#include <chrono>
#include <string>

#include "error.h"
#include "events.h"
#include "fetched.h"

namespace velmora {

/// The fetch time-out of script.
inline constexpr std::chrono::seconds fetchTimeout{30};

/// The text of the script name ("mac.sh", "mac-uninstall.sh"), as bytes:
/// - VELMORA_SCRIPTS non-empty: the file of that name in that folder, read by
///   readScriptFile (a regular file of at most bodyLimit bytes), or its error;
///   nothing else is tried and nothing is emitted;
/// - online false: the embedded copy;
/// - online true: site + name + "?t=<Unix seconds>", accepted when the body holds
///   "VELMORA_UI"; otherwise one log event "(<name>: o‘rnatuvchi ichidagi nusxa)"
///   and the embedded copy; after a stop signal, the embedded copy without
///   the event.
fetched script(eventSink& sink, const std::string& name, bool online);

/// script with the site's base URL and the fetch time-out given (tests point it
/// at a local server).
fetched scriptFrom(eventSink& sink, const std::string& name, bool online, const std::string& base,
                   std::chrono::milliseconds timeout);

}  // namespace velmora
