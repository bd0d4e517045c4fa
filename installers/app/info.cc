/*
 * Builds what the setup page gets from the native side: the start record with its keys in a fixed
 * order, the page HTML with the icon inlined as a Base64 data URI, and the operations behind the
 * page's functions. info reads the environment again on each call and asks uiLang only when
 * VELMORA_LANG is empty. install and uninstall only hand a job to app::start, and doInstall and
 * doUninstall do the work.
 */
#include "info.h"

#include "app.h"
#include "build_info.h"
#include "catalogue.h"
#include "jobs.h"
#include "posix.h"
#include "user_folders.h"

namespace velmora {
namespace {

constexpr std::string_view iconPlaceholder = "{{ICON}}";
constexpr std::string_view iconPrefix = "data:image/png;base64,";

}  // namespace

void to_json(nlohmann::ordered_json& j, const struct info& i) {
  j = nlohmann::ordered_json{
      {"version", i.Version}, {"built", i.Built},     {"lang", i.Lang},
      {"os", i.OS},           {"offline", i.Offline}, {"docs", i.Docs},
      {"autorun", i.Autorun},
  };
}

struct info info(app& /*a*/, const embeddedFS& fs, const std::string& langTool) {
  struct info i;
  i.Version = version;
  i.Built = built;
  i.Lang = envOr("VELMORA_LANG");
  if (i.Lang.empty()) i.Lang = uiLang(langTool);
  i.OS = "mac";
  i.Offline = hasPayload(fs);
  i.Docs = docsDir();
  i.Autorun = envOr("VELMORA_AUTORUN");
  return i;
}

std::string base64(std::string_view text) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four output characters per started group of three bytes: 5 bytes give (5+2)/3*4 = 8.
  out.reserve((text.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= text.size(); i += 3) {
    const auto n = static_cast<unsigned>(static_cast<unsigned char>(text[i])) << 16 |
                   static_cast<unsigned>(static_cast<unsigned char>(text[i + 1])) << 8 |
                   static_cast<unsigned>(static_cast<unsigned char>(text[i + 2]));
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += alphabet[n >> 6 & 63];
    out += alphabet[n & 63];
  }
  // One or two bytes are left over. They are packed into the top of n, and '=' pads the output to
  // four characters: "M" gives "TQ==", and "Ma" (n = 0x4D6100) gives "TWE=".
  const std::size_t rest = text.size() - i;
  if (rest > 0) {
    unsigned n = static_cast<unsigned>(static_cast<unsigned char>(text[i])) << 16;
    if (rest == 2) n |= static_cast<unsigned>(static_cast<unsigned char>(text[i + 1])) << 8;
    out += alphabet[n >> 18 & 63];
    out += alphabet[n >> 12 & 63];
    out += rest == 2 ? alphabet[n >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

std::string page(std::string_view html, const embeddedFS& fs) {
  std::string out(html);
  const auto at = out.find(iconPlaceholder);
  // Without a placeholder the icon file is never read.
  if (at == std::string::npos) return out;
  const embeddedFS::content icon = fs.readFile("embed/icon.png");
  // An unreadable icon leaves the image empty; the page still loads.
  std::string uri(iconPrefix);
  if (!icon.err) uri += base64(icon.data);
  out.replace(at, iconPlaceholder.size(), uri);
  return out;
}

void openFolder(const std::string& opener) {
  const std::string folder = docsDir();
  if (exists(folder)) openURL(folder, opener);
}

void openTarget(const std::string& target, const std::string& opener) {
  if (target.starts_with('-')) return;
  openURL(target, opener);
}

error install(app& a, const std::string& mode, const std::vector<std::string>& ids) {
  // mode and ids are copied into the job because it runs after this call returns, and a is
  // captured by reference.
  return a.start([&a, mode, ids] { return doInstall(a, mode, ids); });
}

error uninstall(app& a, const std::vector<std::string>& ids) {
  return a.start([&a, ids] { return doUninstall(a, ids); });
}

}  // namespace velmora
