#!/usr/bin/env bats
# An online install on a machine without network: every proxy points at a
# closed port on 127.0.0.1, so the program's own fetch of the script fails at
# once, and a stand-in curl fails every download of the script.

# shellcheck disable=SC2154 # stderr comes from bats' run --separate-stderr
load helper

# A port on 127.0.0.1 that nothing listens on.
closed_port() {
  local port
  for port in 9 47 61000 61999 1; do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      printf '%s' "$port"
      return 0
    fi
  done
  return 1
}

offline_machine() {
  local proxy
  proxy="http://127.0.0.1:$(closed_port)"
  export https_proxy="$proxy" HTTPS_PROXY="$proxy" http_proxy="$proxy" HTTP_PROXY="$proxy" ALL_PROXY="$proxy"
  unset no_proxy NO_PROXY
  export PATH="$STUBS:$PATH" STUB_LOG="$BATS_TEST_TMPDIR/calls.log"
  : >"$STUB_LOG"
}

# Catches an online install that gives up without the site, does not fall back
# to the embedded script (with its one log event), or does not hand the script
# the staged payload as fallback for every file.
@test "online install without network falls back to the embedded copies" {
  offline_machine
  run_setup --install all
  expect_status 0
  expect_same "" "$stderr" "standard error"
  expect_same "{\"text\":\"(mac.sh: $NOT_FETCHED)\",\"type\":\"log\"}" "${lines[0]}" "first line"
  expect_same 1 "$(printf '%s\n' "$output" | grep -c "(mac.sh: $NOT_FETCHED)")" "script fallback events"
  # One download tried, and one fallback copy reported, for each payload file.
  local name
  for name in $(payload_names); do
    expect_same 1 "$(grep -c "/$name\$" "$STUB_LOG")" "downloads of $name"
    expect_same 1 "$(events 'select(.type == "log") | .text' | grep -cxF "  ($name: $NOT_FETCHED)")" \
      "fallback events of $name"
  done
  expect_same "" "$(events '.type' | grep -xE 'error|warn' || true)" "error or warn events"
  expect_end '{"ok":true,"type":"end"}'
  for name in $ALL_IDS; do expect_installed "$name"; done
  expect_same "word browser wordpress gdocs adobe" "$(installed_ids)" "installed"
}

# Catches an uninstall that fetches its script: it runs the embedded copy at
# once, with no fallback event for the script.
@test "an uninstall never fetches its script" {
  offline_machine
  run_setup --uninstall word
  expect_status 0
  expect_same "" "$(printf '%s\n' "$output" | grep "$NOT_FETCHED" || true)" "fallback events"
  expect_end '{"ok":true,"type":"end"}'
}
