#!/bin/bash
# Each archive is a plain zip (stored or deflated, not encrypted, no comment)
# whose members lie where the install script and detection look for them,
# and whose add-on carries the facts its host needs.
# Usage: archives.sh <payload folder> <site>
set -euo pipefail
dir=$1
site=$2
origin=${site%/}
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

members() { unzip -Z1 "$dir/$1"; }
# grep without -q reads all its input: an early exit would break the pipe under pipefail.
has() { members "$1" | grep -xF -- "$2" >/dev/null || fail "$1 lacks member $2"; }
json() { unzip -p "$dir/$1" "$2" | jq -r "$3"; }
expect() { [ "$2" = "$3" ] || fail "$1: got \"$2\", want \"$3\""; }

for a in velmora-chrome.zip velmora-firefox.zip velmora-wordpress.zip velmora-gdocs.zip \
         velmora-adobe-uxp.ccx velmora-adobe-cep.zip; do
  f=$dir/$a
  [ -f "$f" ] || { fail "$a missing"; continue; }
  unzip -tq "$f" >/dev/null || fail "$a does not test clean"
  [ "$(unzip -zq "$f" | wc -c)" -eq 0 ] || fail "$a has an archive comment"
  methods=$(zipinfo -v "$f" | sed -n 's/^ *compression method: *//p' | sort -u | grep -vxE 'none \(stored\)|deflated' || true)
  [ -z "$methods" ] || fail "$a uses compression $methods"
  ! zipinfo -v "$f" | grep 'file security status: *encrypted' >/dev/null || fail "$a has encrypted members"
  # Unpacked by ditto or unzip into the user's folders: no member may leave its target.
  ! members "$a" | grep -E '^/|(^|/)\.\.(/|$)' || fail "$a has a member outside its folder"
done

# The Chrome build is unpacked straight into "Chrome-Edge" and the Google Docs
# add-on into "Google Docs": their key files must land at the top.
for case in "velmora-chrome.zip manifest.json" "velmora-gdocs.zip Code.gs"; do
  read -r a key <<<"$case"
  mkdir -p "$scratch/${a%.zip}"
  unzip -qo "$dir/$a" -d "$scratch/${a%.zip}"
  [ -f "$scratch/${a%.zip}/$key" ] || fail "unpacking $a does not give $key in the target folder"
done

# Browser extension, two builds of one Manifest V3 extension.
for b in chrome firefox; do
  a=velmora-$b.zip
  has "$a" manifest.json
  has "$a" _locales/uz/messages.json
  for p in lib/velmora-core.js lib/velmora-api.js lib/velmora-log.js lib/velmora-page.js lib/velmora-ui.css; do has "$a" "$p"; done
  expect "$a manifest_version" "$(json "$a" manifest.json .manifest_version)" "3"
  expect "$a version" "$(json "$a" manifest.json .version)" "2026.10.29.34"
  expect "$a default_locale" "$(json "$a" manifest.json .default_locale)" "uz"
  expect "$a permissions" "$(json "$a" manifest.json '.permissions | sort | join(",")')" "activeTab,contextMenus,scripting,storage"
  expect "$a host permissions" "$(json "$a" manifest.json '.host_permissions | join(",")')" "${site}*"
  expect "$a optional host permissions" "$(json "$a" manifest.json '.optional_host_permissions | join(",")')" "*://*/*"
  expect "$a popup" "$(json "$a" manifest.json .action.default_popup)" "popup.html"
  expect "$a command" "$(json "$a" manifest.json '.commands["convert-selection"].suggested_key.default')" "Alt+Shift+K"
  expect "$a locale name" "$(json "$a" _locales/uz/messages.json .extName.message)" "Velmora"
done
expect "chrome background" "$(json velmora-chrome.zip manifest.json .background.service_worker)" "background.js"
expect "firefox background" "$(json velmora-firefox.zip manifest.json '.background.scripts | last')" "background.js"
expect "firefox gecko id" "$(json velmora-firefox.zip manifest.json '.browser_specific_settings.gecko.id | test("^[^@]+@[^@]+$")')" "true"
expect "firefox minimum" "$(json velmora-firefox.zip manifest.json .browser_specific_settings.gecko.strict_min_version)" "128.0"
expect "firefox data collection" \
  "$(json velmora-firefox.zip manifest.json '.browser_specific_settings.gecko.data_collection_permissions.required | join(",")')" "none"

# WordPress: the one folder velmora/ with the plug-in's main file in it.
a=velmora-wordpress.zip
expect "$a top-level folders" "$(members "$a" | cut -d/ -f1 | sort -u | tr '\n' ' ')" "velmora "
for p in velmora/ velmora/velmora.php velmora/readme.txt velmora/assets/ velmora/lib/ \
         velmora/lib/velmora-core.js velmora/lib/velmora-api.js velmora/lib/velmora-log.js \
         velmora/lib/velmora-page.js velmora/lib/velmora-ui.css; do has "$a" "$p"; done
php=$(unzip -p "$dir/$a" velmora/velmora.php)
for header in "Plugin Name: *Velmora" "Version: *2026\.10\.29\.0034" "Requires at least: *5\.8" "Requires PHP: *7\.0"; do
  grep -qE "^ \* $header\$" <<<"$php" || fail "velmora.php lacks the header $header"
done
flat=${php//[$'\n\t ']/}
[[ $flat == *"add_shortcode('velmora',"* ]] || fail "velmora.php has no [velmora] shortcode"

# Google Docs: exactly the six files of the Apps Script project, flat.
a=velmora-gdocs.zip
expect "$a members" "$(members "$a" | LC_ALL=C sort | tr '\n' ' ')" "Api.gs Code.gs Core.gs Log.gs Sidebar.html appsscript.json "
expect "$a runtime" "$(json "$a" appsscript.json .runtimeVersion)" "V8"
expect "$a time zone" "$(json "$a" appsscript.json .timeZone)" "Asia/Tashkent"
expect "$a scopes" "$(json "$a" appsscript.json '.oauthScopes | sort | join(" ")')" \
  "https://www.googleapis.com/auth/documents.currentonly https://www.googleapis.com/auth/script.container.ui https://www.googleapis.com/auth/script.external_request"
expect "$a fetches" "$(json "$a" appsscript.json '.urlFetchWhitelist | join(" ")')" "$site"

# Adobe UXP: a zip with manifest.json at the top, Creative Cloud's package form.
a=velmora-adobe-uxp.ccx
has "$a" manifest.json
for p in lib/velmora-core.js lib/velmora-api.js lib/velmora-log.js lib/velmora-ui.css; do has "$a" "$p"; done
expect "$a manifestVersion" "$(json "$a" manifest.json .manifestVersion)" "5"
expect "$a id" "$(json "$a" manifest.json .id)" "com.quembrot.velmora"
expect "$a name (the uninstall script removes it by this name)" "$(json "$a" manifest.json .name)" "Velmora"
expect "$a version" "$(json "$a" manifest.json .version)" "26.10.29"
expect "$a hosts" "$(json "$a" manifest.json '[.host[] | "\(.app) \(.minVersion) \(.data.apiVersion // "-")"] | join(", ")')" \
  "ID 18.5.0 -, PS 24.2.0 2"
expect "$a panels" "$(json "$a" manifest.json '[.entrypoints[] | "\(.type) \(.label.default)"] | join(", ")')" "panel Velmora"
expect "$a file access" "$(json "$a" manifest.json .requiredPermissions.localFileSystem)" "request"
expect "$a clipboard" "$(json "$a" manifest.json .requiredPermissions.clipboard)" "readAndWrite"
expect "$a network" "$(json "$a" manifest.json '.requiredPermissions.network.domains | join(" ")')" "$origin"

# Adobe CEP: the Illustrator panel.
a=velmora-adobe-cep.zip
for p in CSXS/manifest.xml index.html lib/velmora-core.js lib/velmora-api.js lib/velmora-log.js lib/velmora-ui.css; do has "$a" "$p"; done
unzip -p "$dir/$a" CSXS/manifest.xml >"$scratch/cep.xml"
xmllint --noout "$scratch/cep.xml" || fail "CSXS/manifest.xml is not well-formed"
cep() { xmllint --xpath "string($1)" "$scratch/cep.xml" 2>/dev/null || true; }
expect "cep bundle id" "$(cep /ExtensionManifest/@ExtensionBundleId)" "com.quembrot.velmora.cep"
expect "cep bundle version" "$(cep /ExtensionManifest/@ExtensionBundleVersion)" "2026.1029.34"
expect "cep extension id" "$(cep /ExtensionManifest/ExtensionList/Extension/@Id)" "com.quembrot.velmora.cep.panel"
expect "cep host" "$(cep "//Host/@Name") $(cep "//Host/@Version")" "ILST [28.0,99.9]"
expect "cep runtime" "$(cep "//RequiredRuntime/@Name") $(cep "//RequiredRuntime/@Version")" "CSXS 11.0"
expect "cep Node.js" "$(cep "count(//CEFCommandLine/Parameter[.='--enable-nodejs'])")" "1"
expect "cep main page" "$(cep "//MainPath")" "./index.html"

[ "$fails" -eq 0 ] || exit 1
echo "ok: archives"
