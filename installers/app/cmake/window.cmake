# The window layer. The toolkit (WebKitGTK on GTK 3) is linked only into the
# loadable module velmora-window; the program links velmora_window_loader, which
# needs nothing but the dynamic loader, so the command line starts without it.

pkg_check_modules(VELMORA_WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0 x11)

# The loader looks for the module beside the running executable: the module,
# the program and every executable that opens a window share this folder.
set(VELMORA_WINDOW_BIN_DIR ${CMAKE_BINARY_DIR})
set(VELMORA_WINDOW_MODULE_NAME
    "${CMAKE_SHARED_MODULE_PREFIX}velmora-window${CMAKE_SHARED_MODULE_SUFFIX}")

# The window itself: loaded with dlopen, exports only velmora_window_new.
add_library(velmora-window MODULE ui_webkitgtk.cc context_menu.cc)
target_include_directories(velmora-window PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmora-window PRIVATE PkgConfig::VELMORA_WEBKIT nlohmann_json::nlohmann_json)
set_target_properties(velmora-window PROPERTIES
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  LIBRARY_OUTPUT_DIRECTORY ${VELMORA_WINDOW_BIN_DIR})

# newView and the check of the module file: no toolkit on this path.
add_library(velmora_window_loader STATIC window_loader.cc module_file.cc)
target_include_directories(velmora_window_loader PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(velmora_window_loader PRIVATE
  VELMORA_WINDOW_MODULE_NAME="${VELMORA_WINDOW_MODULE_NAME}")
target_link_libraries(velmora_window_loader PUBLIC ${CMAKE_DL_LIBS} velmora_platform)
# Whatever links the loader gets the module built beside it.
add_dependencies(velmora_window_loader velmora-window)

# The typed adapter that turns native functions into page functions.
add_library(velmora_binding STATIC binding.cc)
target_include_directories(velmora_binding PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmora_binding PUBLIC nlohmann_json::nlohmann_json)

# No display needed: decoding and answers; damaged module headers.
velmora_test(test_binding velmora_binding)
velmora_test(test_module_file velmora_window_loader)

# The window under a real display server. One process for all cases, since the
# toolkit starts once per process; its own time-out covers a hung page.
add_executable(window_probe tests/window_probe.cc)
target_link_libraries(window_probe PRIVATE velmora_window_loader)

add_executable(test_window tests/test_window.cc context_menu.cc page_queue.cc)
target_link_libraries(test_window PRIVATE velmora_window_loader velmora_binding velmora_engine PkgConfig::VELMORA_WEBKIT
  Threads::Threads GTest::gtest GTest::gtest_main)
target_compile_definitions(test_window PRIVATE
  VELMORA_WINDOW_TEST_PAGE="${CMAKE_CURRENT_SOURCE_DIR}/tests/window_test_page.html"
  VELMORA_WINDOW_PROBE="$<TARGET_FILE:window_probe>")
add_dependencies(test_window window_probe)
set_target_properties(window_probe test_window PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${VELMORA_WINDOW_BIN_DIR})
# Each test's display server is looked for from a number of its own: xvfb-run
# -a started side by side from one number may give two tests one server.
add_test(NAME test_window
  COMMAND xvfb-run -a -n 110 -s "-screen 0 1280x1024x24" $<TARGET_FILE:test_window>)
set_tests_properties(test_window PROPERTIES TIMEOUT 300)

# The refusals that binding() makes at compile time, one compiler run each.
foreach(misuse IN ITEMS
    "1|only functions can be bound"
    "2|only functions can be bound"
    "3|function may only return a value or a value\\+error"
    "4|takes only std::string and std::vector<std::string>")
  string(REPLACE "|" ";" misuse "${misuse}")
  list(GET misuse 0 n)
  list(GET misuse 1 expected)
  add_test(NAME binding_refuses_misuse_${n}
    COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -DMISUSE=${n}
            -I${CMAKE_CURRENT_SOURCE_DIR}
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/binding_misuse.cc)
  set_tests_properties(binding_refuses_misuse_${n} PROPERTIES
    PASS_REGULAR_EXPRESSION "${expected}" TIMEOUT 120)
endforeach()
