#!/usr/bin/env bats
# INT (Ctrl-C) at every file command of an install over an earlier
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
@test "INT to the group never loses a component" {
  run_kill_points INT group 1
}

# Catches a removal stopped half-way that leaves a component neither whole
# nor gone, or its folder under a hidden name.
@test "INT to the group during a removal never leaves a component half removed" {
  run_kill_points INT group 1 uninstall
}
