# The script runner with its progress-line protocol, the script source and its
# HTTP client.
# libcurl is not linked: curl_lib.cc loads it on the first request, so that no
# start of the program pays for it and its TLS libraries. Only its header (types
# and constants) is needed here.
add_library(velmora_runner STATIC lines.cc runner.cc source.cc http_client.cc script_file.cc curl_lib.cc)
target_include_directories(velmora_runner PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(velmora_runner SYSTEM PUBLIC
  $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(velmora_runner PUBLIC
  velmora_engine velmora_platform velmora_resources ${CMAKE_DL_LIBS})

velmora_test(test_lines velmora_runner)
velmora_test(test_http_client velmora_runner)
velmora_test(test_source velmora_runner)
velmora_test(test_runner velmora_runner)
velmora_test(test_curl_lib velmora_runner)
velmora_test(test_script_file velmora_runner)

# Stand-ins for a libcurl older than 7.85, which refuses the string forms of the
# protocol options; the second refuses the bitmask forms as well. Both pass
# every other call to the system's libcurl. test_curl_lib loads them by path.
foreach(_refuses IN ITEMS strings all)
  add_library(curl_refuses_${_refuses} MODULE tests/curl_standin.c)
  target_include_directories(curl_refuses_${_refuses} SYSTEM PRIVATE
    $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
  target_link_libraries(curl_refuses_${_refuses} PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(test_curl_lib curl_refuses_${_refuses})
endforeach()
target_compile_definitions(curl_refuses_all PRIVATE VELMORA_STANDIN_REFUSES_ALL)
target_compile_definitions(test_curl_lib PRIVATE
  VELMORA_CURL_REFUSES_STRINGS="$<TARGET_FILE:curl_refuses_strings>"
  VELMORA_CURL_REFUSES_ALL="$<TARGET_FILE:curl_refuses_all>")
