#!/usr/bin/env bats
# INT (Ctrl-C) at every file command of an install over an earlier
# one, sent to the script alone, while a file command it started runs on.
# One file per signal and receiver, so that ctest runs them side by side.

load helper
load faults

setup_file() {
  load helper
  load faults
  prepare_faults
}

# Catches an old folder or file removed before its replacement is in place,
# a temporary entry left behind, or a stopped run that says done.
@test "INT to the script never loses a component" {
  run_kill_points INT script 1
}
