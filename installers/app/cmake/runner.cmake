# The script runner with its progress-line protocol, and the script source.
add_library(velmora_runner STATIC lines.cc runner.cc source.cc)
target_include_directories(velmora_runner PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmora_runner PUBLIC
  velmora_engine velmora_platform velmora_resources CURL::libcurl)

velmora_test(test_lines velmora_runner)
velmora_test(test_source velmora_runner)
velmora_test(test_runner velmora_runner)
