#!/usr/bin/env bats
# Install everything, then remove everything: afterwards detection finds none
# of the components and the product folder is gone.

load helper

# Catches an install that detection cannot read back, or an uninstall that
# leaves a file detection still reads.
@test "install all then uninstall all leaves nothing detection reads" {
  mkdir -p "$DOCS/Batch"
  : >"$(marker batch)"
  run_install VELMORA_ONLY=all
  expect_status 0
  local id
  for id in $ALL_IDS batch; do [ -e "$(marker "$id")" ]; done
  run_uninstall VELMORA_ONLY=all
  expect_status 0
  for id in $ALL_IDS batch; do [ ! -e "$(marker "$id")" ]; done
  [ ! -e "$DOCS" ]
  [ -z "$(find "$HOME" -type f)" ]
  expect_clean
}
