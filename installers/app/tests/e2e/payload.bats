#!/usr/bin/env bats
# The payload as a script sees it: stand-in scripts through VELMORA_SCRIPTS
# report what the program handed them.

load helper

# Catches staging that misses, adds or alters a file, copies the build note,
# or writes other permissions.
@test "the staged fallback holds the eleven payload files" {
  # shellcheck disable=SC2016 # expanded by the stand-in script
  stand_in mac.sh 'cd "$VELMORA_FALLBACK" || exit 1
for f in *; do echo "$(stat -c %a "$f") $f"; done
cp -a . "$HOME/seen"
echo @@done'
  VELMORA_SCRIPTS="$SCRIPTS" run_setup --install wordpress
  expect_status 0
  expect_same "$(payload_names | sed 's/^/644 /')" "$(events 'select(.type == "log") | .text')" "staged files"
  expect_same 11 "$(payload_names | wc -l)" "number of payload files"
  local name
  for name in $(payload_names); do cmp "$PAYLOAD/$name" "$HOME/seen/$name"; done
  expect_end '{"ok":true,"type":"end"}'
}

# Catches an override folder that is made absolute, checked, copied, written
# or removed, and an empty override that counts as set.
@test "VELMORA_PAYLOAD reaches the script unchanged" {
  # shellcheck disable=SC2016 # expanded by the stand-in script
  stand_in mac.sh 'echo "src=${VELMORA_SRC-unset} fallback=${VELMORA_FALLBACK-unset}"
echo @@done'
  VELMORA_SCRIPTS="$SCRIPTS" VELMORA_PAYLOAD=rel/missing run_setup --install word --offline
  expect_status 0
  expect_same '{"text":"src=rel/missing fallback=unset","type":"log"}' "${lines[0]}" "relative, missing"

  local own="$BATS_TEST_TMPDIR/own payload"
  mkdir "$own"
  cp "$PAYLOAD/manifest.xml" "$own/"
  local before
  before=$(cd "$own" && find . -exec stat -c '%n %s %Y %a' {} + | sort)
  VELMORA_SCRIPTS="$SCRIPTS" VELMORA_PAYLOAD="$own" run_setup --install word
  expect_same "{\"text\":\"src=unset fallback=$own\",\"type\":\"log\"}" "${lines[0]}" "own folder online"
  expect_same "$before" "$(cd "$own" && find . -exec stat -c '%n %s %Y %a' {} + | sort)" "own folder after"

  VELMORA_SCRIPTS="$SCRIPTS" VELMORA_PAYLOAD="" run_setup --install word --offline
  expect_same '{"text":"src='"$TMPDIR"'/velmora-setup-N fallback=unset","type":"log"}' \
    "$(printf '%s' "${lines[0]}" | sed -E 's/velmora-setup-[0-9]+/velmora-setup-N/')" "empty override"
}

# Catches an offline install through the real script that misses a file of the
# override folder without failing.
@test "an offline install from an incomplete override folder fails" {
  local own="$BATS_TEST_TMPDIR/own"
  mkdir "$own"
  cp "$PAYLOAD/velmora-wordpress.zip" "$own/"
  VELMORA_PAYLOAD="$own" run_setup --install gdocs --offline
  expect_status 1
  expect_same "error" "$(events '.type' | tail -n 2 | head -n 1)" "event before the end"
  [[ "${lines[${#lines[@]} - 1]}" == '{"error":"velmora-gdocs.zip: '*'"ok":false,"type":"end"}' ]]
  [ -f "$own/velmora-wordpress.zip" ]
}
