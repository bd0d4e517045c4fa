#!/usr/bin/env bats
# Creative Cloud's plug-in installer agent in the adobe steps. The agent lives
# at a fixed system path that a test must never write to, so these tests run
# copies of the scripts whose UPIA line names a stand-in agent instead; the
# path itself is checked as text.

load helper

AGENT_PATH="/Library/Application Support/Adobe/Adobe Desktop Common/RemoteComponents/UPI/UnifiedPluginInstallerAgent/UnifiedPluginInstallerAgent.app/Contents/MacOS/UnifiedPluginInstallerAgent"

# with_agent: points MAC and UNINSTALL at copies that use the stand-in agent,
# which records its arguments, prints $AGENT_OUT and exits with $AGENT_RC.
with_agent() {
  local agent="$BATS_TEST_TMPDIR/agent dir/agent" s
  mkdir -p "${agent%/*}"
  cat >"$agent" <<'EOF'
#!/bin/bash
printf 'agent %s\n' "$*" >>"$STUB_LOG"
if [ -n "${AGENT_OUT:-}" ]; then printf '%b\n' "$AGENT_OUT"; fi
exit "${AGENT_RC:-0}"
EOF
  chmod +x "$agent"
  for s in MAC UNINSTALL; do
    grep -qxF "UPIA=\"$AGENT_PATH\"" "${!s}"
    sed "s|^UPIA=.*|UPIA=\"$agent\"|" "${!s}" >"$BATS_TEST_TMPDIR/${s}.sh"
    printf -v "$s" '%s' "$BATS_TEST_TMPDIR/${s}.sh"
  done
}

# Catches a wrong agent call, a marker written although the agent failed or
# dropped although it failed this time, or a warning without the agent's
# last line.
@test "install hands the .ccx to Creative Cloud and marks success" {
  with_agent
  local A="$DOCS/Adobe" ccx_ok="@@ok $DOCS/Adobe/velmora-adobe-uxp.ccx"
  run_install VELMORA_ONLY=adobe VELMORA_TEST=
  expect_status 0
  expect_progress "ok warn" "$ccx_ok" "@@ok Creative Cloud: InDesign / Photoshop → Plugins → Velmora"
  [ "$(calls agent)" = "agent --install $A/velmora-adobe-uxp.ccx" ]
  [ -f "$A/.upia" ]
  [ ! -s "$A/.upia" ]
  run_install VELMORA_ONLY=adobe VELMORA_TEST= AGENT_RC=3 AGENT_OUT='Installing\nError: plugin is not signed'
  expect_status 0
  expect_progress "ok warn" "$ccx_ok" \
    "@@warn Creative Cloud .ccx ni o‘rnatmadi: uni ikki marta bosing (Error: plugin is not signed)"
  [ -f "$A/.upia" ]
  rm "$A/.upia"
  run_install VELMORA_ONLY=adobe VELMORA_TEST= AGENT_RC=1
  expect_status 0
  expect_progress "ok warn" "$ccx_ok" "@@warn Creative Cloud .ccx ni o‘rnatmadi: uni ikki marta bosing ()"
  [ ! -e "$A/.upia" ]
  expect_clean
  : >"$STUB_LOG"
  run_install VELMORA_ONLY=adobe
  expect_progress "ok warn" "$ccx_ok" "@@ok velmora-adobe-uxp.ccx: ikki marta bosing (Creative Cloud kerak)"
  [ -z "$(calls agent)" ]
}

# Catches Creative Cloud asked without the marker or in test mode, a marker
# kept after a failed removal, or a wrong agent call.
@test "uninstall asks Creative Cloud only when the marker says it installed" {
  with_agent
  local A="$DOCS/Adobe" rc want
  for rc in 0 1; do
    mkdir -p "$A"
    : >"$A/.upia"
    : >"$STUB_LOG"
    run_uninstall VELMORA_ONLY=adobe VELMORA_TEST= AGENT_RC="$rc" AGENT_OUT="noise"
    expect_status 0
    if [ "$rc" = 0 ]; then
      want="@@ok Creative Cloud: Velmora olib tashlandi"
    else
      want="@@warn Creative Cloud: Velmora’ni Creative Cloud → Stock & Marketplace → Plugins orqali olib tashlang"
    fi
    expect_progress "" "@@step 1 1 adobe" "$want" "@@ok Adobe fayllari olib tashlandi" "@@done"
    [ "$(calls agent)" = "agent --remove Velmora" ]
    [ ! -e "$A" ]
  done
  : >"$STUB_LOG"
  mkdir -p "$A"
  run_uninstall VELMORA_ONLY=adobe VELMORA_TEST=
  mkdir -p "$A"
  : >"$A/.upia"
  run_uninstall VELMORA_ONLY=adobe
  [ -z "$(calls agent)" ]
  [ ! -e "$A" ]
}
