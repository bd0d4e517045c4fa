# The setup page (page.html, embedded into the program by the engine fragment) and its
# browser tests: headless Chromium driven by playwright-core under Node's test runner.
# run.sh installs the npm package from the lock file when node_modules is missing or stale.
add_test(NAME page_browser
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/page/run.sh
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests/page)
set_tests_properties(page_browser PROPERTIES
  TIMEOUT 900
  LABELS page
  # Screenshots of the page in both colour schemes, kept for a person to look at.
  ENVIRONMENT "VELMORA_PAGE_SHOTS=${CMAKE_CURRENT_BINARY_DIR}/page-shots")
