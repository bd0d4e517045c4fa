#!/usr/bin/env bats
# TERM (a logout, a shutdown) at every file command of an install over an earlier
# one, sent to its whole process group, as a terminal or a logout does.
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
@test "TERM to the group never loses a component" {
  run_kill_points TERM group 1
}
