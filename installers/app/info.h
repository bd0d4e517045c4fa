#pragma once
// The native side of the setup page: its start data (info), the page text with
// the icon inlined, and the operations behind the page's functions.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "error.h"
#include "resources.h"
#include "opener.h"
#include "ui_lang.h"

namespace velmora {

class app;

/// What the page needs at start. Every field always reaches the page.
struct info {
  std::string Version;  ///< the build's version
  std::string Built;    ///< the build date
  std::string Lang;     ///< VELMORA_LANG unchanged when set, else "lat" or "cyr"
  std::string OS;       ///< always "mac"
  bool Offline = false; ///< an offline install is possible
  std::string Docs;     ///< the product's folder under Documents
  std::string Autorun;  ///< VELMORA_AUTORUN unchanged: a mode to start at once, or ""
};

/// The JSON object of i with the keys "version", "built", "lang", "os",
/// "offline", "docs", "autorun", in that order.
void to_json(nlohmann::ordered_json& j, const info& i);

/// The start data, built afresh at every call: the environment is read again,
/// the language asked of langTool (see uiLang) only when VELMORA_LANG is empty
/// or unset, and "offline" is hasPayload(fs).
// The record and the operation share their name, as struct stat and stat() do;
// the record is then spelled "struct info".
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
struct info info(app& a, const embeddedFS& fs = payloadFS,
                 const std::string& langTool = systemDefaults);
#pragma GCC diagnostic pop

/// text in standard Base64 ("+", "/", "=" padding), without line breaks.
std::string base64(std::string_view text);

/// html with its first "{{ICON}}" replaced by a data URI of fs's
/// "embed/icon.png" ("data:image/png;base64," and nothing more when the icon
/// cannot be read). Later placeholders stay; no placeholder, no change.
std::string page(std::string_view html = pageHTML, const embeddedFS& fs = embedFS);

/// Hands the product folder (docsDir) to opener when it exists; otherwise does
/// nothing. Reports nothing either way.
void openFolder(const std::string& opener = systemOpener);

/// Hands target to opener, unchanged, unless it begins with "-": the opener
/// would take such a text as an option rather than as what to open.
void openTarget(const std::string& target, const std::string& opener = systemOpener);

/// Starts a job (a.start) running doInstall(a, mode, ids) and returns at once:
/// no error once it runs, "busy" while another job does.
error install(app& a, const std::string& mode, const std::vector<std::string>& ids);

/// The same with doUninstall(a, ids).
error uninstall(app& a, const std::vector<std::string>& ids);

}  // namespace velmora
