#!/usr/bin/env bats
# Detection in a home folder whose path holds the characters of wildcard
# patterns ("[", "]", "*", "?", "\", braces, blanks), through the program.

load helper

# row home found-word found-browser found-adobe installed-word -- entries...:
# HOME is the folder home below a scratch root, entries are made below that
# root first ("x/" a folder, "x" an empty file), and --detect must give the
# flags for word, browser and adobe.
row() {
  local name=$1 word=$2 browser=$3 adobe=$4 installed=$5 e got want
  shift 6
  local root="$BATS_TEST_TMPDIR/homes-$((++rows))"
  mkdir -p "$root/$name"
  for e in "$@"; do
    mkdir -p "$root/$(dirname "$e")"
    case "$e" in
      */) mkdir -p "$root/$e" ;;
      *) : >"$root/$e" ;;
    esac
  done
  HOME="$root/$name" run_setup --detect
  expect_status 0
  got=$(printf '%s\n' "$output" | jq -r '"\(.[0].found) \(.[1].found) \(.[4].found) \(.[0].installed)"')
  want="$word $browser $adobe $installed"
  expect_same "$want" "$got" "word, browser, adobe found and word installed with HOME \"$name\""
}

# Catches the home folder's path read as a pattern: hiding what that folder
# holds, or finding what a sibling folder that the pattern would match holds.
@test "home folder path taken literally" {
  rows=0
  local word="Applications/Microsoft Word.app/" arc="Applications/Arc.app/"
  local adobe="Applications/Adobe Photoshop 2025/Adobe Photoshop 2025.app/"
  local wef="Library/Containers/com.microsoft.Word/Data/Documents/wef/uz-tovra-gondel.xml"
  # What the folder itself holds is found.
  row '[x]' true true true true -- "[x]/$word" "[x]/$arc" "[x]/$adobe" "[x]/$wef"
  row '*' true false true false -- "*/$word" "*/$adobe"
  row 'h\x' true true false false -- "h\\x/$word" "h\\x/$arc"
  row 'a b*c?[d]e\f{g,h}]' true true true true -- \
    "a b*c?[d]e\\f{g,h}]/$word" "a b*c?[d]e\\f{g,h}]/$arc" "a b*c?[d]e\\f{g,h}]/$adobe" "a b*c?[d]e\\f{g,h}]/$wef"
  # What a sibling that the path would match as a pattern holds is not.
  row 'h*' false false false false -- "hello/$word" "hello/$arc" "hello/$adobe" "hello/$wef"
  row 'h?' false false false false -- "hx/$word" "hx/$arc" "hx/$adobe"
  row 'h[ab]' false false false false -- "ha/$word" "ha/$arc" "ha/$adobe"
  row 'h\x' false false false false -- "hx/$word" "hx/$arc" "hx/$adobe"
  row '[!a]' false false false false -- "b/$word" "b/$arc" "b/$adobe"
  row '{a,b}' false false false false -- "a/$word" "b/$arc" "a/$adobe"
  row 'x]' false false false false -- "x/$word" "x/$arc" "x/$adobe"
}
