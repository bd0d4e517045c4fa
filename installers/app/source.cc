/*
 * Picks the script text. An override folder wins outright, offline runs use the embedded copy, and
 * online runs fetch from the site, falling back to the embedded copy when the fetch fails or the
 * body lacks the marker.
 */
#include "source.h"

#include <string_view>

#include "build_info.h"
#include "http_client.h"
#include "paths.h"
#include "posix.h"
#include "resources.h"
#include "script_file.h"
#include "signals.h"

namespace velmora {
namespace {

constexpr std::string_view marker = "VELMORA_UI";

fetched embedded(const std::string& name) {
  auto c = embedFS.readFile("embed/" + name);
  return {std::move(c.data), std::move(c.err)};
}

}  // namespace

fetched scriptFrom(eventSink& sink, const std::string& name, bool online, const std::string& base,
                   std::chrono::milliseconds timeout) {
  if (std::string dir = envOr("VELMORA_SCRIPTS"); !dir.empty()) return readScriptFile(join(dir, name));
  if (!online) return embedded(name);
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch());
  fetched got = get(base + name + "?t=" + std::to_string(secs.count()), timeout);
  // A body without the marker is rejected even when the fetch succeeded, so a page served at that
  // address that is not the script is never run.
  if (!got.err && got.body.find(marker) != std::string::npos) return got;
  // A fetch cut short by a stop signal: the job ends without running
  // anything (runScript), so no copy is announced.
  if (stopSignal() != 0) return embedded(name);
  sink.log("(" + name + ": o‘rnatuvchi ichidagi nusxa)");
  return embedded(name);
}

fetched script(eventSink& sink, const std::string& name, bool online) {
  return scriptFrom(sink, name, online, site, fetchTimeout);
}

}  // namespace velmora
