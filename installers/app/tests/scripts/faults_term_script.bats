#!/usr/bin/env bats
# TERM (a logout, a shutdown) at every file command of an install over an earlier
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
@test "TERM to the script never loses a component" {
  run_kill_points TERM script 1
}

# Catches HUP (the terminal closed) handled unlike INT and TERM; every
# fourth point is enough to tell.
@test "HUP to the script never loses a component" {
  run_kill_points HUP script 4
}

# Catches a removal that a signal, acted on after the command under way,
# leaves half done.
@test "TERM to the script during a removal never leaves a component half removed" {
  run_kill_points TERM script 1 uninstall
}
