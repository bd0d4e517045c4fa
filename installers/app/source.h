#pragma once
// Where the install and uninstall scripts come from: an override folder, the
// product's web site (online installs only) or the copy the program carries;
// and the program's one network request.
#include <chrono>
#include <cstddef>
#include <string>

#include "error.h"
#include "fetched.h"

namespace velmora {

class app;

/// The fetch time-out of script.
inline constexpr std::chrono::seconds fetchTimeout{30};

/// One HTTP GET of url, on http or https only. One time-out covers connecting,
/// redirects (at most ten; never from https to anything but https) and the body.
/// Certificates are verified against the system's trust store. Proxies come from
/// HTTPS_PROXY / https_proxy (https URLs) or HTTP_PROXY / http_proxy (http URLs),
/// the upper-case name first and empty values counting as unset, with NO_PROXY /
/// no_proxy naming the hosts reached directly.
/// The limits on schemes hold with a libcurl older than 7.85 as well; only a
/// libcurl that takes them in no form fails the request, with its reason.
/// A stop signal caught under a stopGuard (signals.h) ends the request within
/// about a second, as a failure ("<url>: <reason>").
/// Results: status 200 gives the body, cut at bodyLimit; a read failure during
/// the body gives the bytes read so far with the error; any other status gives
/// "<url>: <code> <reason phrase>" and no body; a failure before the answer
/// gives "<url>: <reason>" and no body.
fetched get(const std::string& url, std::chrono::milliseconds timeout);

struct curlLib;  // curl_lib.h

/// get through the given loaded libcurl instead of the program's (tests hand
/// it a stand-in library).
fetched getWith(const curlLib& lib, const std::string& url, std::chrono::milliseconds timeout);

/// The text of the script name ("mac.sh", "mac-uninstall.sh"), as bytes:
/// - VELMORA_SCRIPTS non-empty: the file of that name in that folder, read by
///   readScriptFile (a regular file of at most bodyLimit bytes), or its error;
///   nothing else is tried and nothing is emitted;
/// - online false: the embedded copy;
/// - online true: site + name + "?t=<Unix seconds>", accepted when the body holds
///   "VELMORA_UI"; otherwise one log event "(<name>: o‘rnatuvchi ichidagi nusxa)"
///   and the embedded copy; after a stop signal, the embedded copy without
///   the event.
fetched script(app& a, const std::string& name, bool online);

/// script with the site's base URL and the fetch time-out given (tests point it
/// at a local server).
fetched scriptFrom(app& a, const std::string& name, bool online, const std::string& base,
                   std::chrono::milliseconds timeout);

}  // namespace velmora
