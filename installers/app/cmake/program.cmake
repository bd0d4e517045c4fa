# The velmora-setup program: the install and uninstall jobs, the command line,
# window mode and the entry; their tests, the end-to-end ones through the
# program itself among them.

add_library(velmora_jobs STATIC jobs.cc job_lock.cc)
target_include_directories(velmora_jobs PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmora_jobs PUBLIC
  velmora_runner velmora_engine velmora_platform velmora_resources velmora_build)

add_library(velmora_cli STATIC cli.cc)
target_link_libraries(velmora_cli PUBLIC velmora_jobs)

# Window mode on its own, so that the window layer can add what it needs to it
# and test it without the entry.
add_library(velmora_window_mode STATIC window_mode.cc)
target_link_libraries(velmora_window_mode PUBLIC velmora_jobs)

# The program, in the build tree's top folder. No window toolkit is linked here:
# the command line starts without one.
add_executable(velmora-setup main.cc)
target_link_libraries(velmora-setup PRIVATE velmora_cli velmora_window_mode)
set_target_properties(velmora-setup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

velmora_test(test_jobs velmora_jobs)
velmora_test(test_job_lock velmora_jobs)
velmora_test(test_cli velmora_cli)

# End to end: bats files that run the built program in scratch folders.
file(GLOB velmora_e2e_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/*.bats)
foreach(t IN LISTS velmora_e2e_tests)
  get_filename_component(name ${t} NAME_WE)
  add_test(NAME e2e_${name} COMMAND bats ${t})
  set_tests_properties(e2e_${name} PROPERTIES
    TIMEOUT 300
    ENVIRONMENT "VELMORA_SETUP=$<TARGET_FILE:velmora-setup>;VELMORA_BUILT_PAYLOAD=${VELMORA_PAYLOAD_DIR}")
endforeach()
