#!/usr/bin/env bats
# The stop table: an install of every component over an earlier install, or
# the removal of that earlier install, stopped at its file commands (see
# faults.bash), one row per signal, receiver and set of kill points. CTest
# runs each row as a test of its own, side by side.
#
# INT, TERM and HUP run the same trap code, so the rows of one receiver share
# the kill points between them (INT the odd ones, TERM the even ones) rather
# than each trying them all; KILL, which no script can trap, takes every
# point of an install between the group and the script, and every point of
# a removal, and the next run must put things right. "twice" repeats the
# signal while the script rolls back, and "lifeline" ends the setup
# program's lifeline, at every fourth point. The long rows are cut in two
# (points 1, 5, 9, ... and 3, 7, 11, ...), so that no row alone sets the
# time of the whole run.
#
# Each row catches an old folder or file removed before its replacement is
# in place, a removal stopped half-way that leaves a component neither whole
# nor gone, a temporary entry left behind, a stopped run that says done, or,
# after KILL, a stale entry that the next run does not put right.

load helper
load faults

setup_file() {
  prepare_faults
}

@test "install INT group 1 of 4" { run_kill_points INT group 1 4; }
@test "install INT group 3 of 4" { run_kill_points INT group 3 4; }
@test "install TERM group 2 of 4" { run_kill_points TERM group 2 4; }
@test "install TERM group 4 of 4" { run_kill_points TERM group 4 4; }
@test "install TERM script 1 of 4" { run_kill_points TERM script 1 4; }
@test "install TERM script 3 of 4" { run_kill_points TERM script 3 4; }
@test "install INT script 2 of 4" { run_kill_points INT script 2 4; }
@test "install INT script 4 of 4" { run_kill_points INT script 4 4; }
@test "install HUP twice" { run_kill_points HUP twice 1 4; }
@test "install lifeline" { run_kill_points TERM lifeline 2 4; }
@test "install KILL group 1 of 4" { run_kill_points KILL group 1 4; }
@test "install KILL group 3 of 4" { run_kill_points KILL group 3 4; }
@test "install KILL script 2 of 4" { run_kill_points KILL script 2 4; }
@test "install KILL script 4 of 4" { run_kill_points KILL script 4 4; }
@test "removal INT group odd" { run_kill_points INT group 1 2 uninstall; }
@test "removal TERM script even" { run_kill_points TERM script 2 2 uninstall; }
@test "removal HUP twice" { run_kill_points HUP twice 1 4 uninstall; }
@test "removal lifeline" { run_kill_points TERM lifeline 2 4 uninstall; }
@test "removal KILL group" { run_kill_points KILL group 1 1 uninstall; }
