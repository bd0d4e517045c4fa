# Checks a payload folder: cmake -DDIR=<folder> -P check_payload.cmake
#
# The folder must hold exactly the build note and the eleven component files,
# no sub-folder, and nothing the setup program must never carry: no Word
# macro, no folder converter, no conversion engine, no dictionary, neither
# beside the archives nor inside them. Every offence is named; the exit status
# is non-zero when there is one.

cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED DIR OR NOT IS_DIRECTORY "${DIR}")
  message(FATAL_ERROR "check_payload: DIR must name a folder (got \"${DIR}\")")
endif()

set(expected
  README.md manifest.xml
  velmora-chrome.zip velmora-firefox.zip velmora-wordpress.zip velmora-gdocs.zip
  velmora-adobe-uxp.ccx velmora-adobe-cep.zip
  howto-browser.txt howto-wordpress.txt howto-gdocs.txt howto-adobe.txt)
set(archives
  velmora-chrome.zip velmora-firefox.zip velmora-wordpress.zip velmora-gdocs.zip
  velmora-adobe-uxp.ccx velmora-adobe-cep.zip)

# Sets out to what a forbidden name is, or to "" for an allowed one.
function(forbidden name out)
  string(TOLOWER "${name}" n)
  if(n MATCHES "\\.(dotm|dot|docm|bas)$")
    set(why "a Word macro")
  elseif(n MATCHES "(^|/)[^/]*batch[^/]*(/|$)")
    set(why "the folder converter")
  elseif(n MATCHES "(^|/)[^/]*(engine|rules)[^/]*(/|$)")
    set(why "the conversion engine")
  elseif(n MATCHES "(^|/)[^/]*(dictionary|dict|lugat|wordlist)[^/]*(/|$)")
    set(why "the dictionary")
  else()
    set(why "")
  endif()
  set(${out} "${why}" PARENT_SCOPE)
endfunction()

set(problems "")
file(GLOB entries LIST_DIRECTORIES true RELATIVE "${DIR}" "${DIR}/*")
list(SORT entries)
foreach(e IN LISTS entries)
  forbidden("${e}" why)
  if(why)
    list(APPEND problems "${e} is ${why}, which the payload never carries")
  elseif(IS_DIRECTORY "${DIR}/${e}")
    list(APPEND problems "${e} is a folder; the payload holds files only")
  elseif(NOT e IN_LIST expected)
    list(APPEND problems "${e} is not a payload file")
  endif()
endforeach()
foreach(e IN LISTS expected)
  if(NOT e IN_LIST entries)
    list(APPEND problems "${e} is missing")
  endif()
endforeach()

foreach(a IN LISTS archives)
  if(NOT EXISTS "${DIR}/${a}" OR IS_DIRECTORY "${DIR}/${a}")
    continue()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar tf "${DIR}/${a}"
    OUTPUT_VARIABLE members ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(STRIP "${err}" err)
    list(APPEND problems "${a} cannot be read as an archive: ${err}")
    continue()
  endif()
  string(REPLACE "\n" ";" members "${members}")
  foreach(m IN LISTS members)
    forbidden("${m}" why)
    if(why)
      list(APPEND problems "${a} holds ${m}, ${why}, which the payload never carries")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "payload check failed in ${DIR}:\n  ${text}")
endif()
