#!/bin/bash
# The Word add-in manifest is well-formed XML with root OfficeApp and carries
# the facts the install script, Word and the add-in's site rely on.
# Usage: manifest.sh <manifest.xml> <site>
# shellcheck disable=SC1112 # the texts' own apostrophes (U+2018), on purpose
set -euo pipefail
m=$1
site=$2
origin=${site%/}
fails=0

xmllint --noout "$m" || { echo "FAIL: $m is not well-formed XML"; exit 1; }
grep -q '<OfficeApp' "$m" || { echo "FAIL: no \"<OfficeApp\" text (the install script refuses it)"; exit 1; }

# Element steps by local name: e OfficeApp Id -> /*[local-name()='OfficeApp']/*[local-name()='Id']
e() { local p="" s; for s in "$@"; do p+="/*[local-name()='$s']"; done; printf '%s' "$p"; }
q() { xmllint --xpath "string($1)" "$m" 2>/dev/null || true; }
# The text of a bt:String, bt:Url or bt:Image by its id.
res() { q "//*[@id='$1' and @DefaultValue]/@DefaultValue"; }
expect() { # what, got, want
  if [ "$2" != "$3" ]; then echo "FAIL: $1: got \"$2\", want \"$3\""; fails=$((fails + 1)); fi
}

root=$(e OfficeApp)
expect "root element" "$(q "name(/*)")" "OfficeApp"
expect "schema" "$(q "namespace-uri(/*)")" "http://schemas.microsoft.com/office/appforoffice/1.1"
expect "kind" "$(q "$root/@*[local-name()='type']")" "TaskPaneApp"
expect "Id is a GUID" "$(q "$root/*[local-name()='Id']" | grep -cxE '[0-9a-f]{8}-([0-9a-f]{4}-){3}[0-9a-f]{12}')" "1"
expect "Version" "$(q "$root/*[local-name()='Version']")" "2026.10.29.34"
expect "ProviderName" "$(q "$root/*[local-name()='ProviderName']")" "Raduzud"
expect "DefaultLocale" "$(q "$root/*[local-name()='DefaultLocale']")" "uz-UZ"
expect "DisplayName" "$(q "$root/*[local-name()='DisplayName']/@DefaultValue")" "Velmora"
desc=$(q "$root/*[local-name()='Description']/@DefaultValue")
expect "Description is one Uzbek sentence on the three alphabets" \
  "$(grep -c 'uch yozuv.*faqat harflar o‘zgaradi\.$' <<<"$desc")" "1"
expect "host" "$(q "$(e OfficeApp Hosts Host)/@Name")" "Document"
expect "WordApi" "$(q "$(e OfficeApp Requirements Sets)/*[@Name='WordApi']/@MinVersion")" "1.3"
expect "Permissions" "$(q "$(e OfficeApp Permissions)")" "ReadWriteDocument"
expect "SourceLocation" "$(q "$(e OfficeApp DefaultSettings SourceLocation)/@DefaultValue")" "${site}word/taskpane.html?b=3"
expect "SupportUrl" "$(q "$(e OfficeApp SupportUrl)/@DefaultValue")" "${site}word/taskpane.html?b=3"
expect "app domains" "$(q "count(//*[local-name()='AppDomain'])")" "1"
expect "app domain" "$(q "//*[local-name()='AppDomain']")" "$origin"
expect "function file" "$(res "$(q "//*[local-name()='FunctionFile']/@resid")")" "${site}word/commands.html?b=3"

tab="//*[local-name()='CustomTab'][@id='UzTG.Tab']"
expect "tabs" "$(q "count(//*[local-name()='CustomTab'])")" "1"
expect "tab label" "$(res "$(q "$tab/*[local-name()='Label']/@resid")")" "Velmora"
group="$tab/*[local-name()='Group'][@id='UzTG.Group']"
expect "group label" "$(res "$(q "$group/*[local-name()='Label']/@resid")")" "Yozuv"
expect "buttons in the group" "$(q "count($group/*[local-name()='Control'])")" "4"

# button | label | action kind | function or task pane
while IFS='|' read -r id label kind target; do
  c="//*[local-name()='Control'][@id='$id']"
  expect "$id in the group" "$(q "count($group/*[local-name()='Control'][@id='$id'])")" "1"
  expect "$id label" "$(res "$(q "$c/*[local-name()='Label']/@resid")")" "$label"
  expect "$id action" "$(q "$c/*[local-name()='Action']/@*[local-name()='type']")" "$kind"
  tip=$(res "$(q "$c/*[local-name()='Supertip']/*[local-name()='Description']/@resid")")
  [ -n "$tip" ] || { echo "FAIL: $id has no tooltip"; fails=$((fails + 1)); }
  if [ "$kind" = ExecuteFunction ]; then
    expect "$id function" "$(q "$c/*[local-name()='Action']/*[local-name()='FunctionName']")" "$target"
    expect "$id tooltip says selection, whole document, source recognised, quotes and formatting kept" \
      "$(grep -c 'Belgilangan matnni.*butun hujjatni.*o‘zi aniqlanadi.*qo‘shtirnoqlar va formatlash o‘zgarmaydi' <<<"$tip")" "1"
  else
    expect "$id task pane" "$(q "$c/*[local-name()='Action']/*[local-name()='TaskpaneId']")" "$target"
    expect "$id task pane page" "$(res "$(q "$c/*[local-name()='Action']/*[local-name()='SourceLocation']/@resid")")" \
      "${site}word/taskpane.html?b=3"
  fi
done <<'TABLE'
UzTG.ToNew|Özbekça|ExecuteFunction|uzToNew
UzTG.ToCyr|Ўзбекча|ExecuteFunction|uzToCyrillic
UzTG.ToLat|O‘zbekcha|ExecuteFunction|uzToLatin
UzTG.Pane|Panel|ShowTaskpane|UzTG.Taskpane
TABLE

# Every location is on the site; icons under word/assets/.
while read -r url; do
  case $url in
    "${site}word/assets/"*.png | "${site}word/taskpane.html?b=3" | "${site}word/commands.html?b=3") ;;
    *) echo "FAIL: location off the site or out of place: $url"; fails=$((fails + 1)) ;;
  esac
done < <(xmllint --xpath "//@DefaultValue[starts-with(., 'http')]" "$m" | sed -E 's/^ *DefaultValue="([^"]*)"$/\1/')
expect "icons on the site" "$(q "count(//@DefaultValue[contains(., 'word/assets/')])")" "14"

[ "$fails" -eq 0 ] || exit 1
echo "ok: manifest"
