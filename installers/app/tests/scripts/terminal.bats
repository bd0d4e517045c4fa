#!/usr/bin/env bats
# Both scripts run by hand in a terminal (VELMORA_UI unset): readable,
# coloured lines, no "@@" line, and the product folder opened at the end.

load helper

B=$'\e[1m'
Y=$'\e[33m'
R=$'\e[31m'
E=$'\e[0m'

# Catches "@@" lines, missing colours or a wrong closing text in a terminal.
@test "install in a terminal writes coloured lines and the closing text" {
  run_install VELMORA_UI= VELMORA_ONLY=gdocs,word
  expect_status 0
  [ "$output" = "
${B}Velmora: word, gdocs${E}

${B}1/2  Word qo‘shimchasi: Velmora${E}
  $WEF/uz-tovra-gondel.xml

${B}2/2  Google Docs → $DOCS/Google Docs${E}
  $DOCS/Google Docs  (Extensions → Apps Script)

${B}Tayyor.
Word’ni oching: «Velmora» yorlig‘ida Özbekça / Ўзбекча / O‘zbekcha / Panel tugmalari.
Agar yorliq ko‘rinmasa: Insert (Qo‘shish) → Add-ins → My Add-ins → Velmora.${E}
  $DOCS" ]
  # Test mode opens nothing.
  [ -z "$(calls open)" ]
}

# Catches warnings and failures that are not yellow and red, or "@@" lines.
@test "warnings are yellow and a failure is red" {
  run_install VELMORA_UI= VELMORA_ONLY=ALL
  expect_status 1
  [ "$output" = "  ${Y}! noma’lum qism: ALL (bor qismlar: word browser wordpress gdocs adobe)${E}

${R}O‘rnatiladigan qism tanlanmagan. VELMORA_ONLY: word browser wordpress gdocs adobe${E}" ]
}

# Catches a product folder that is opened when nothing went there, or not
# opened when something did; Word's lines only after Word's manifest.
@test "the product folder opens only after a component that lives there" {
  mkdir -p "$HOME/Applications/Microsoft Word.app"
  run_install VELMORA_UI= VELMORA_TEST= VELMORA_ONLY=word
  expect_status 0
  [[ $'\n'"$output"$'\n' != *$'\n'"  $DOCS"$'\n'* ]]
  [[ "$output" != *@@* ]]
  [ -z "$(calls open)" ]
  run_install VELMORA_UI= VELMORA_TEST= VELMORA_ONLY=wordpress
  expect_status 0
  [[ "$output" == *"${B}Tayyor.${E}"$'\n'"  $DOCS" ]]
  [ "$(calls open)" = "open $DOCS" ]
}

# Catches an uninstall in a terminal with "@@" lines or a closing line that
# follows the order given instead of the run order.
@test "uninstall in a terminal names the removed components in run order" {
  run_uninstall VELMORA_UI= VELMORA_ONLY=browser,word
  expect_status 0
  [ "$output" = "
${B}1/2  Word qo‘shimchasi${E}
  Word qo‘shimchasi olib tashlandi (Word’ni qayta ishga tushiring)

${B}2/2  Brauzer kengaytmasi${E}
  $DOCS/Browser olib tashlandi
  Brauzerga yuklangan bo‘lsa: chrome://extensions → Velmora → Remove

Velmora olib tashlandi: word, browser" ]
  run_uninstall VELMORA_UI= VELMORA_ONLY=nothing
  [ "$output" = $'\nVelmora olib tashlandi: ' ]
}
