# The install and uninstall scripts (embed/mac.sh, embed/mac-uninstall.sh) and
# their tests: one ctest entry per bats file under tests/scripts, plus
# shellcheck over every shell file of theirs and the helpers that every test
# folder shares (tests/common.bash).

find_program(VELMORA_BATS bats)
find_program(VELMORA_SHELLCHECK shellcheck)
set(_scripts_tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts)

# The tests install from the built payload when the build makes one (ctest
# runs after the whole build); without it they make a small one of their own.
# Where the program is built, they ask its detection what the scripts left.
set(_scripts_env "")
if(TARGET velmora_payload)
  list(APPEND _scripts_env "PAYLOAD=${VELMORA_PAYLOAD_DIR}")
endif()
# (The program's target is defined after this file; ctest runs after the build.)
list(APPEND _scripts_env "VELMORA_SETUP=$<TARGET_FILE:velmora-setup>")

if(VELMORA_BATS)
  file(GLOB _scripts_bats CONFIGURE_DEPENDS ${_scripts_tests}/*.bats)
  list(REMOVE_ITEM _scripts_bats ${_scripts_tests}/faults.bats)
  foreach(_file ${_scripts_bats})
    get_filename_component(_name ${_file} NAME_WE)
    add_test(NAME scripts_${_name} COMMAND ${VELMORA_BATS} ${_file})
    set_tests_properties(scripts_${_name} PROPERTIES
      ENVIRONMENT "${_scripts_env}" TIMEOUT 600 LABELS scripts COST 100)
  endforeach()
  # The stop table: each row of faults.bats (one @test line, its name plain
  # words) is a ctest entry of its own, so that the rows run side by side.
  # The script tests are the long ones: a fresh build, with no times recorded
  # yet, starts them first (COST) rather than after the quick unit tests.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_scripts_tests}/faults.bats)
  file(STRINGS ${_scripts_tests}/faults.bats _rows REGEX "^@test \"[A-Za-z0-9 ]+\"")
  foreach(_row ${_rows})
    string(REGEX REPLACE "^@test \"([A-Za-z0-9 ]+)\".*" "\\1" _row "${_row}")
    string(REPLACE " " "_" _name "${_row}")
    add_test(NAME scripts_faults_${_name}
      COMMAND ${VELMORA_BATS} --filter "^${_row}$" ${_scripts_tests}/faults.bats)
    set_tests_properties(scripts_faults_${_name} PROPERTIES
      ENVIRONMENT "${_scripts_env}" TIMEOUT 900 LABELS "scripts;faults" COST 100)
  endforeach()
else()
  message(WARNING "bats not found: the script tests are not registered")
endif()

if(VELMORA_SHELLCHECK)
  file(GLOB _scripts_shell CONFIGURE_DEPENDS
    ${_scripts_tests}/*.bats ${_scripts_tests}/*.bash ${_scripts_tests}/bin/*
    ${CMAKE_CURRENT_SOURCE_DIR}/tests/common.bash)
  add_test(NAME scripts_shellcheck
    COMMAND ${VELMORA_SHELLCHECK}
      ${CMAKE_CURRENT_SOURCE_DIR}/embed/mac.sh
      ${CMAKE_CURRENT_SOURCE_DIR}/embed/mac-uninstall.sh
      ${_scripts_shell})
  set_tests_properties(scripts_shellcheck PROPERTIES LABELS scripts)
else()
  message(WARNING "shellcheck not found: the scripts are not checked")
endif()
