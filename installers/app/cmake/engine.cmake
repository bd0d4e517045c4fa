# The setup engine's core: component selection, events, the application object
# with its jobs (velmora_engine), and the files compiled into the program
# (velmora_resources).

add_library(velmora_engine STATIC white_space.cc selection.cc events.cc app.cc signals.cc)
target_include_directories(velmora_engine PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmora_engine PUBLIC
  velmora_platform velmora_build PkgConfig::UTF8PROC nlohmann_json::nlohmann_json Threads::Threads)

# Embedding. Each resource becomes a C++ source in the build tree at every build;
# embed.cmake rewrites a source only when its files changed, so the compiler
# sees a change only when there is one, added and removed files included.
set(VELMORA_EMBED_DIR ${CMAKE_CURRENT_BINARY_DIR}/embedded)
set(VELMORA_EMBED_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/cmake/embed.cmake)

# The command that writes out (a .cc defining name) from src; kind is tree
# (a folder, each file under root/) or text (one file as a std::string_view).
function(velmora_embed_command var kind src root name out)
  set(${var} COMMAND ${CMAKE_COMMAND} -DKIND=${kind} -DSRC=${src} -DROOT=${root} -DNAME=${name}
             -DOUT=${out} -P ${VELMORA_EMBED_SCRIPT} PARENT_SCOPE)
endfunction()

set(velmora_embedded
  ${VELMORA_EMBED_DIR}/embed_fs.cc
  ${VELMORA_EMBED_DIR}/payload_fs.cc
  ${VELMORA_EMBED_DIR}/page_html.cc)
velmora_embed_command(embed_cmd tree ${CMAKE_CURRENT_SOURCE_DIR}/embed embed embedFS
  ${VELMORA_EMBED_DIR}/embed_fs.cc)
velmora_embed_command(payload_cmd tree ${VELMORA_PAYLOAD_DIR} payload payloadFS
  ${VELMORA_EMBED_DIR}/payload_fs.cc)
velmora_embed_command(page_cmd text ${CMAKE_CURRENT_SOURCE_DIR}/page.html "" pageHTML
  ${VELMORA_EMBED_DIR}/page_html.cc)
add_custom_target(velmora_embed
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_EMBED_DIR}
  ${embed_cmd} ${payload_cmd} ${page_cmd}
  BYPRODUCTS ${velmora_embedded}
  COMMENT "Embedding the page, the scripts and the payload"
  VERBATIM)
# The payload folder is filled by the add-ons' build, which must come first.
if(TARGET velmora_payload)
  add_dependencies(velmora_embed velmora_payload)
endif()

add_library(velmora_resources STATIC resources.cc ${velmora_embedded})
target_include_directories(velmora_resources PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(velmora_resources PUBLIC velmora_build)
add_dependencies(velmora_resources velmora_embed)
# One literal per file, far beyond the length that compilers must support.
set_source_files_properties(${velmora_embedded} PROPERTIES COMPILE_OPTIONS -Wno-overlength-strings)

# Tests.
velmora_test(test_white_space velmora_engine)
velmora_test(test_selection velmora_engine)
velmora_test(test_events velmora_engine nlohmann_json::nlohmann_json)
velmora_test(test_app velmora_engine)

# The embedding is tested on a fixture tree made by the same step.
set(velmora_fixture_cc ${VELMORA_EMBED_DIR}/fixture_fs.cc)
velmora_embed_command(fixture_cmd tree ${CMAKE_CURRENT_SOURCE_DIR}/tests/embed_fixture fixture fixtureFS
  ${velmora_fixture_cc})
add_custom_target(velmora_embed_fixture
  COMMAND ${CMAKE_COMMAND} -E make_directory ${VELMORA_EMBED_DIR}
  ${fixture_cmd}
  BYPRODUCTS ${velmora_fixture_cc}
  VERBATIM)
set_source_files_properties(${velmora_fixture_cc} PROPERTIES COMPILE_OPTIONS -Wno-overlength-strings)
velmora_test(test_resources velmora_resources)
target_sources(test_resources PRIVATE ${velmora_fixture_cc})
add_dependencies(test_resources velmora_embed_fixture)
target_compile_definitions(test_resources PRIVATE
  VELMORA_APP_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
  VELMORA_PAYLOAD_DIR="${VELMORA_PAYLOAD_DIR}")
