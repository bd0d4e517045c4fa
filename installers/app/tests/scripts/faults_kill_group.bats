#!/usr/bin/env bats
# KILL, which no script can trap, at every file command of an install over
# an earlier one, sent to its whole process group, as a terminal or a logout does.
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
@test "KILL to the group is put right by the next run" {
  run_kill_points KILL group 1
}

# Catches a folder being removed that the next run, after a kill, neither
# finishes removing nor puts back whole.
@test "KILL to the group during a removal is put right by the next run" {
  run_kill_points KILL group 1 uninstall
}
