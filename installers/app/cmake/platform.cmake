# Platform services, application detection and the component catalogue.
add_library(velmora_platform STATIC posix.cc paths.cc lang.cc user_folders.cc temp_dir.cc
  app_search.cc ui_lang.cc opener.cc catalogue.cc)
target_link_libraries(velmora_platform PUBLIC velmora_build nlohmann_json::nlohmann_json Threads::Threads)
velmora_test(test_paths velmora_platform)
velmora_test(test_lang velmora_platform)
velmora_test(test_user_folders velmora_platform)
velmora_test(test_temp_dir velmora_platform)
velmora_test(test_app_search velmora_platform)
velmora_test(test_ui_lang velmora_platform)
velmora_test(test_opener velmora_platform)
velmora_test(test_script_command velmora_platform)
velmora_test(test_catalogue velmora_platform)
velmora_test(test_process_group velmora_platform)

# The language list scan's time against the list's length, run by
# tools/bench.sh; built where Google Benchmark is installed, never a test.
find_package(benchmark QUIET)
if(benchmark_FOUND)
  add_executable(bench_lang tests/bench_lang.cc)
  target_link_libraries(bench_lang PRIVATE velmora_platform benchmark::benchmark)
endif()
