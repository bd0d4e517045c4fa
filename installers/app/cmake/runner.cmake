# The script runner with its progress-line protocol, and the script source.
# libcurl is not linked: curl_lib.cc loads it on the first request, so that no
# start of the program pays for it and its TLS libraries. Only its header (types
# and constants) is needed here.
add_library(velmora_runner STATIC lines.cc runner.cc source.cc script_file.cc curl_lib.cc)
target_include_directories(velmora_runner PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(velmora_runner SYSTEM PUBLIC
  $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(velmora_runner PUBLIC
  velmora_engine velmora_platform velmora_resources ${CMAKE_DL_LIBS})

velmora_test(test_lines velmora_runner)
velmora_test(test_source velmora_runner)
velmora_test(test_runner velmora_runner)
velmora_test(test_curl_lib velmora_runner)
velmora_test(test_script_file velmora_runner)
