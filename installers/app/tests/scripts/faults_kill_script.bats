#!/usr/bin/env bats
# KILL, which no script can trap, at every file command of an install over
# an earlier one, sent to the script alone, while a file command it started runs on.
# One file per signal and receiver, so that ctest runs them side by side.

load helper
load faults

setup_file() {
  load helper
  load faults
  prepare_faults
}

# Catches a kill between the two renames of a replacement that the next run
# does not put right (the old folder back, or the aside copy removed where
# the new one is in), or a stale temporary entry the next run leaves.
@test "KILL to the script is put right by the next run" {
  run_kill_points KILL script 1
}
