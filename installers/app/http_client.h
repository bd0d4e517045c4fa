#pragma once
// The program's one network request: a plain HTTP GET through libcurl.
#include <chrono>
#include <string>

#include "fetched.h"

namespace velmora {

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

}  // namespace velmora
