# Hardening builds, run by tools/test.sh in build folders of their own:
#   -DVELMORA_SANITIZE=address,undefined   (or thread) instruments everything
#       built in this folder and halts on the first report;
#   -DVELMORA_FUZZ=ON (clang only)         adds the libFuzzer targets fuzz_*
#       under address and undefined-behaviour checks.
# Both also define the targets that name what such a build needs:
#   velmora_unit_tests      every GoogleTest program except the window's;
#   velmora_threaded_tests  the programs whose tests run threads, for TSan;
#   velmora_window_tests    what the real-window tests run (test_window and
#                           the window_e2e files under a display server), for ASan/UBSan;
#   velmora_fuzzers         every fuzz target.
# The main build sets neither option and is not changed by this file.

set(VELMORA_SANITIZE "" CACHE STRING
  "Sanitizers for a hardening build: address,undefined or thread; empty for none")
option(VELMORA_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

# CMAKE_CXX_FLAGS counts with the value it has at the end of this folder's
# scripts, so appending here reaches every target above as well, compiling and
# linking alike.
if(VELMORA_SANITIZE)
  string(APPEND CMAKE_CXX_FLAGS
    " -fsanitize=${VELMORA_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer")
endif()
if(VELMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELMORA_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # Coverage for libFuzzer in every object; the fuzzer's own main only in the
  # fuzz targets (below).
  string(APPEND CMAKE_CXX_FLAGS
    " -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer")
endif()

# Faults through a real install and through the program itself: a script
# killed half-way, standard output closed, full, broken or read slowly.
if(TARGET velmora-setup)
  velmora_test(test_faults velmora_jobs)
  target_compile_definitions(test_faults PRIVATE VELMORA_SETUP="$<TARGET_FILE:velmora-setup>")
  add_dependencies(test_faults velmora-setup)
endif()

# The GoogleTest programs, found by what they link, so that a new test is in
# the sanitizer builds without an edit here. Those that link the window toolkit
# stay with the main build: they need a display and an instrumented GTK.
get_property(_hard_targets DIRECTORY PROPERTY BUILDSYSTEM_TARGETS)
set(_hard_unit "")
foreach(_t IN LISTS _hard_targets)
  get_target_property(_type ${_t} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    get_target_property(_libs ${_t} LINK_LIBRARIES)
    if("GTest::gtest_main" IN_LIST _libs AND NOT "PkgConfig::VELMORA_WEBKIT" IN_LIST _libs)
      list(APPEND _hard_unit ${_t})
    endif()
  endif()
endforeach()
add_custom_target(velmora_unit_tests)
if(_hard_unit)
  add_dependencies(velmora_unit_tests ${_hard_unit})
endif()

# Threads in the tests: the job thread and its end event (app), events pushed
# from several threads to the page's queue (page_queue), the runner's
# child, pipe and reader (runner, jobs, cli, faults), the local servers
# (source, curl_lib), jobs started from page functions and their events dispatched to
# a stand-in window (window_mode). The real window's queue (test_window) is
# GLib's, whose locks ThreadSanitizer cannot see in an uninstrumented GLib.
add_custom_target(velmora_threaded_tests)
foreach(_t IN ITEMS test_app test_page_queue test_runner test_jobs test_source test_http_client test_curl_lib test_cli test_faults test_window_mode)
  if(TARGET ${_t})
    add_dependencies(velmora_threaded_tests ${_t})
  endif()
endforeach()

# The real window under AddressSanitizer and UndefinedBehaviorSanitizer: our
# code instrumented, GTK and WebKit as Debian ships them. ThreadSanitizer
# stays out: it cannot see the locks inside an uninstrumented GLib.
add_custom_target(velmora_window_tests)
foreach(_t IN ITEMS test_window window_probe velmora-window velmora-setup wm_close)
  if(TARGET ${_t})
    add_dependencies(velmora_window_tests ${_t})
  endif()
endforeach()

# The fuzz targets: fuzz/<name>.cc with the sources and libraries given. Each
# has a seed corpus in fuzz/corpus/<name>/ that tools/test.sh runs it from.
add_custom_target(velmora_fuzzers)
if(VELMORA_FUZZ)
  function(velmora_fuzz name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBS")
    add_executable(${name} fuzz/${name}.cc ${arg_SOURCES})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    # The references in fuzz/oracle.h decode UTF-8 with utf8proc.
    target_link_libraries(${name} PRIVATE ${arg_LIBS} nlohmann_json::nlohmann_json PkgConfig::UTF8PROC)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(velmora_fuzzers ${name})
  endfunction()

  # The script's output: line splitting, clean-up, progress lines, events.
  # lines.cc is compiled in so that the runner's other needs (curl, the
  # embedded files) stay out.
  velmora_fuzz(fuzz_lines SOURCES lines.cc LIBS velmora_engine)
  # Selections: parseIDs, known and the quoted form.
  velmora_fuzz(fuzz_selection LIBS velmora_engine)
  # The detection report and the status objects.
  velmora_fuzz(fuzz_status LIBS velmora_platform)
  # The language tags in the system's language list, and their alphabet.
  velmora_fuzz(fuzz_lang LIBS velmora_platform)
  # The window's argument decoding and answers; no toolkit on this path.
  velmora_fuzz(fuzz_binding SOURCES binding.cc)
  # The page's start data through the window's answer encoder. info.cc and
  # binding.cc are compiled in, so that neither the window module nor the
  # program's entry is built.
  velmora_fuzz(fuzz_info SOURCES info.cc binding.cc LIBS velmora_jobs)
  # The window module's headers, as the loader checks them before mapping it.
  velmora_fuzz(fuzz_module_file SOURCES module_file.cc)
endif()
