#!/usr/bin/env bats
# Hostile surroundings and input: a HOME that is no absolute path, a temporary
# folder that other users may write to, override scripts that are no regular
# file or are too long, and a script that tries to end the job itself. Each is
# refused with a clear "end" line, and nothing is staged, run or left.

# The stand-in scripts' texts expand when they run; each test sets up its own
# variables.
# shellcheck disable=SC2016,SC2030,SC2031

load helper

# A stand-in that leaves a mark when it runs at all.
RAN='echo ran >>"$RAN_MARK"
echo @@done'

# Catches an install or uninstall that runs its script (which would then write
# relative to the working folder) with an empty, relative or "-"-prefixed HOME,
# and a detection that stops working with one.
@test "install and uninstall refuse a HOME that is no absolute path" {
  stand_in mac.sh "$RAN"
  stand_in mac-uninstall.sh "$RAN"
  export RAN_MARK="$BATS_TEST_TMPDIR/ran"
  local work="$BATS_TEST_TMPDIR/work" home want args
  mkdir -p "$work"
  cd "$work"
  while IFS='|' read -r home want; do
    for args in "--install word --offline" "--install word" "--uninstall all"; do
      # shellcheck disable=SC2086 # the options are words
      HOME="$home" VELMORA_SCRIPTS="$SCRIPTS" run_setup $args
      expect_status 1
      expect_same "$want" "$output" "output with HOME=$home ($args)"
    done
    HOME="$home" run_setup --detect
    expect_status 0
  done <<'CASES'
|{"error":"uy papkasi (HOME) berilmagan","ok":false,"type":"end"}
home|{"error":"uy papkasi (HOME) to‘liq yo‘l emas: home","ok":false,"type":"end"}
./home|{"error":"uy papkasi (HOME) to‘liq yo‘l emas: ./home","ok":false,"type":"end"}
-rf|{"error":"uy papkasi (HOME) to‘liq yo‘l emas: -rf","ok":false,"type":"end"}
~/x|{"error":"uy papkasi (HOME) to‘liq yo‘l emas: ~/x","ok":false,"type":"end"}
CASES
  # HOME unset is the same as empty.
  run --separate-stderr env -u HOME "$SETUP" --uninstall word
  expect_status 1
  expect_same '{"error":"uy papkasi (HOME) berilmagan","ok":false,"type":"end"}' "$output" "output without HOME"
  [ ! -e "$RAN_MARK" ]
  [ -z "$(ls -A "$work")" ]
  [ -z "$(ls -A "$TMPDIR")" ]
}

# Catches a missing home folder taken for a lockable one.
@test "a missing home folder is refused" {
  local missing="$BATS_TEST_TMPDIR/missing home"
  HOME="$missing" run_setup --install word --offline
  expect_status 1
  expect_same "{\"error\":\"open $missing: No such file or directory\",\"ok\":false,\"type\":\"end\"}" "$output" "output"
  [ ! -e "$missing" ]
}

# Catches a payload staged where another user can swap it: a temporary parent
# that every user may write to is refused unless it has the sticky bit.
@test "a temporary folder that others may write to needs the sticky bit" {
  local mode want
  while IFS='|' read -r mode want; do
    chmod "$mode" "$TMPDIR"
    run_setup --install word --offline
    if [ "$want" = ok ]; then
      expect_status 0
      expect_end '{"ok":true,"type":"end"}'
      expect_installed word
    else
      expect_status 1
      want="{\"error\":\"vaqtinchalik papkaga hamma yoza oladi, sticky bit esa yo‘q: $TMPDIR\",\"ok\":false,\"type\":\"end\"}"
      expect_same "$want" "$output" "install output with mode $mode"
      run_setup --uninstall all
      expect_status 1
      expect_same "$want" "$output" "uninstall output with mode $mode"
      [ -z "$(find "$HOME" -mindepth 1)" ]
    fi
    [ -z "$(ls -A "$TMPDIR")" ]
  done <<'CASES'
0777|refused
0703|refused
1777|ok
0775|ok
0700|ok
CASES
}

# Catches an override script read without limit (an endless file exhausts the
# memory, a FIFO blocks for ever) or one that is not a file at all; one byte
# over the limit of a fetched script is refused, the limit itself is read.
@test "override scripts must be regular files of at most 4 MiB" {
  SCRIPTS="$BATS_TEST_TMPDIR/scripts"
  mkdir -p "$SCRIPTS"
  local script="$SCRIPTS/mac.sh" kind want
  local notRegular="{\"error\":\"$script: oddiy fayl emas\",\"ok\":false,\"type\":\"end\"}"
  for kind in zero fifo folder long; do
    rm -rf "$script"
    want=$notRegular
    case $kind in
      zero) ln -s /dev/zero "$script" ;;
      fifo) mkfifo "$script" ;;
      folder) mkdir "$script" ;;
      long)
        head -c 4194305 /dev/zero | tr '\0' '#' >"$script"
        want="{\"error\":\"$script: fayl juda katta, chegara (bayt): 4194304\",\"ok\":false,\"type\":\"end\"}"
        ;;
    esac
    VELMORA_SCRIPTS="$SCRIPTS" run_setup --install word --offline
    expect_status 1
    expect_same "$want" "$output" "output for a $kind"
    [ -z "$(ls -A "$TMPDIR")" ]
  done
  # Exactly the limit: a script whose comment fills it up.
  rm -rf "$script"
  {
    printf 'echo @@done\n'
    head -c $((4194304 - 13)) /dev/zero | tr '\0' '#'
    printf '\n'
  } >"$script"
  [ "$(stat -c %s "$script")" -eq 4194304 ]
  VELMORA_SCRIPTS="$SCRIPTS" run_setup --install word --offline
  expect_status 0
  expect_end '{"ok":true,"type":"end"}'
}

# Catches a script that forges the job's end: its "@@end" line becomes log
# text, and the one "end" line is the job's, last.
@test "a script's @@end line is log text" {
  stand_in mac.sh 'echo "@@end"
echo "@@end forged"
echo "@@error real failure"
exit 1'
  VELMORA_SCRIPTS="$SCRIPTS" run_setup --install word --offline
  expect_status 1
  expect_same '{"text":"","type":"log"}
{"text":"forged","type":"log"}
{"text":"real failure","type":"error"}
{"error":"real failure","ok":false,"type":"end"}' "$output" "output"
  expect_end '{"error":"real failure","ok":false,"type":"end"}'
}
