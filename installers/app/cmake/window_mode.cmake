# Window mode: the seven page functions, the page with its icon inlined, and
# the start data; its unit tests on a stand-in window and the whole program in a
# real window under a display server.

target_sources(velmora_window_mode PRIVATE info.cc page_queue.cc)
target_link_libraries(velmora_window_mode PUBLIC velmora_window_loader velmora_binding)

velmora_test(test_window_mode velmora_window_mode)
velmora_test(test_page_queue velmora_window_mode)

# The whole program in a real window under a display server. wm_close sends the
# close request a window manager sends when the user closes a window.
pkg_check_modules(VELMORA_X11 REQUIRED IMPORTED_TARGET x11)
add_executable(wm_close tests/window_e2e/wm_close.cc)
target_link_libraries(wm_close PRIVATE PkgConfig::VELMORA_X11)

# One display server for the whole file; its own time-out covers a hung window.
# The screenshots stay in the build tree for a person to look at.
add_test(NAME window_e2e
  COMMAND xvfb-run -a -n 130 -s "-screen 0 1280x1024x24"
          bats ${CMAKE_CURRENT_SOURCE_DIR}/tests/window_e2e/window.bats)
set_tests_properties(window_e2e PROPERTIES
  TIMEOUT 300
  ENVIRONMENT "VELMORA_SETUP=$<TARGET_FILE:velmora-setup>;VELMORA_WM_CLOSE=$<TARGET_FILE:wm_close>;VELMORA_BUILT_PAYLOAD=${VELMORA_PAYLOAD_DIR};VELMORA_SHOTS=${CMAKE_CURRENT_BINARY_DIR}/window_e2e")

# Window mode under stop signals, in a display server of its own.
add_test(NAME window_e2e_signals
  COMMAND xvfb-run -a -n 150 -s "-screen 0 1280x1024x24"
          bats ${CMAKE_CURRENT_SOURCE_DIR}/tests/window_e2e/signals.bats)
set_tests_properties(window_e2e_signals PROPERTIES
  TIMEOUT 300
  ENVIRONMENT "VELMORA_SETUP=$<TARGET_FILE:velmora-setup>")
