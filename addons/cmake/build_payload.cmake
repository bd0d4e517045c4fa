# Builds the payload folder: the build note, the Word manifest, the how-to
# texts and the six add-on archives.
#
#   cmake -DADDONS=<addons source folder> -DNOTE=<payload README.md>
#         -DOUT=<payload folder> -DVELMORA_SITE=<site> -DVELMORA_VERSION=<version>
#         -DVELMORA_BUILT=<YYYY-MM-DD> -P build_payload.cmake
#
# The folder is made whole in a work folder beside OUT and then moved into
# place, so no file of an earlier build survives and a failed build leaves
# OUT as it was. Archives are reproducible: members in byte order of their
# names, every time VELMORA_BUILT 00:00 UTC, fixed modes, no extra fields,
# no comment.

cmake_minimum_required(VERSION 3.25)
foreach(v ADDONS NOTE OUT VELMORA_SITE VELMORA_VERSION VELMORA_BUILT)
  if(NOT DEFINED ${v} OR "${${v}}" STREQUAL "")
    message(FATAL_ERROR "build_payload: -D${v}=... is required")
  endif()
endforeach()
if(NOT VELMORA_BUILT MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  message(FATAL_ERROR "build_payload: VELMORA_BUILT must read YYYY-MM-DD, not \"${VELMORA_BUILT}\"")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/versions.cmake")
find_program(ZIP zip)
find_program(TOUCH touch)
if(NOT ZIP OR NOT TOUCH)
  message(FATAL_ERROR "build_payload: needs zip and touch (run tools/deps.sh)")
endif()

get_filename_component(OUT "${OUT}" ABSOLUTE)
get_filename_component(parent "${OUT}" DIRECTORY)
get_filename_component(leaf "${OUT}" NAME)
string(RANDOM LENGTH 10 ALPHABET 0123456789 tag)
set(WORK "${parent}/.${leaf}.work-${tag}")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/trees" "${WORK}/payload")

# Every failure goes through here: the work folder goes, OUT stays as it was.
macro(die)
  file(REMOVE_RECURSE "${WORK}")
  message(FATAL_ERROR "build_payload: ${ARGN}")
endmacro()

set(FILE_MODE OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(DIR_MODE OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The Sidebar of the Google Docs add-on carries the stylesheet inline.
file(READ "${ADDONS}/lib/velmora-ui.css" VELMORA_UI_CSS)
string(REGEX REPLACE "\n$" "" VELMORA_UI_CSS "${VELMORA_UI_CSS}")

# Copies one text file, with every @VELMORA_...@ placeholder filled in. A
# placeholder that names nothing stops the build rather than vanish.
function(put src dst)
  if(NOT EXISTS "${src}")
    die("${src} is missing")
  endif()
  file(READ "${src}" body)
  string(REGEX MATCHALL "@[A-Za-z_][A-Za-z0-9_]*@" refs "${body}")
  foreach(r IN LISTS refs)
    string(REGEX REPLACE "^@(.*)@$" "\\1" name "${r}")
    if(NOT name MATCHES "^VELMORA_" OR NOT DEFINED ${name})
      die("${src}: unknown placeholder ${r}")
    endif()
  endforeach()
  configure_file("${src}" "${dst}" @ONLY NEWLINE_STYLE UNIX FILE_PERMISSIONS ${FILE_MODE})
endfunction()

# Copies every file below dir (recursively) into tree/prefix; hidden files
# and editor backups (".DS_Store", "x.js~") stay behind.
function(put_dir tree prefix dir)
  file(GLOB_RECURSE files RELATIVE "${dir}" "${dir}/*")
  list(FILTER files EXCLUDE REGEX "(^|/)\\.|~$")
  foreach(f IN LISTS files)
    put("${dir}/${f}" "${WORK}/trees/${tree}/${prefix}${f}")
  endforeach()
endfunction()

# Copies parts of the client library (core, api, log, page, ui.css) into tree/prefix.
function(put_lib tree prefix)
  foreach(part IN LISTS ARGN)
    if(part STREQUAL "ui")
      put("${ADDONS}/lib/velmora-ui.css" "${WORK}/trees/${tree}/${prefix}velmora-ui.css")
    else()
      put("${ADDONS}/lib/velmora-${part}.js" "${WORK}/trees/${tree}/${prefix}velmora-${part}.js")
    endif()
  endforeach()
endfunction()

# Zips tree into payload/archive: folders as their own entries, members in
# byte order of their paths, modes and times fixed.
function(pack tree archive)
  set(root "${WORK}/trees/${tree}")
  file(GLOB_RECURSE paths LIST_DIRECTORIES true RELATIVE "${root}" "${root}/*")
  set(members "")
  set(dirs "")
  set(files "")
  foreach(p IN LISTS paths)
    if(IS_DIRECTORY "${root}/${p}")
      list(APPEND members "${p}/")
      list(APPEND dirs "${root}/${p}")
    else()
      list(APPEND members "${p}")
      list(APPEND files "${root}/${p}")
    endif()
  endforeach()
  list(SORT members COMPARE STRING)
  if(files)
    file(CHMOD ${files} PERMISSIONS ${FILE_MODE})
  endif()
  if(dirs)
    file(CHMOD ${dirs} PERMISSIONS ${DIR_MODE})
  endif()
  # TZ=UTC for both: touch sets the instant, zip stores it as local DOS time.
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env TZ=UTC "${TOUCH}" -d "${VELMORA_BUILT} 00:00:00" -- ${members}
    WORKING_DIRECTORY "${root}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    die("touch in ${tree}: ${err}")
  endif()
  # -X: no uid/gid or extra time fields; ZIPOPT would slip in options of the caller's.
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env --unset=ZIPOPT --unset=ZIP TZ=UTC
            "${ZIP}" -X -q "${WORK}/payload/${archive}" ${members}
    WORKING_DIRECTORY "${root}" RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    die("zip ${archive}: ${err}")
  endif()
endfunction()

# Browser extension: one source, two builds.
foreach(build chrome firefox)
  put_dir(${build} "" "${ADDONS}/browser/common")
  put("${ADDONS}/browser/${build}/manifest.json" "${WORK}/trees/${build}/manifest.json")
  put_lib(${build} "lib/" core api log page ui)
  pack(${build} "velmora-${build}.zip")
endforeach()

# WordPress plug-in: the single folder velmora/.
put_dir(wordpress "velmora/" "${ADDONS}/wordpress/velmora")
put_lib(wordpress "velmora/lib/" core api log page ui)
pack(wordpress velmora-wordpress.zip)

# Google Docs: the six files of the Apps Script project, flat.
put_dir(gdocs "" "${ADDONS}/gdocs/project")
put("${ADDONS}/lib/velmora-core.js" "${WORK}/trees/gdocs/Core.gs")
put("${ADDONS}/lib/velmora-log.js" "${WORK}/trees/gdocs/Log.gs")
pack(gdocs velmora-gdocs.zip)

# Adobe: the UXP plug-in package (a zip by another name) and the CEP panel.
put_dir(uxp "" "${ADDONS}/adobe/uxp")
put_lib(uxp "lib/" core api log ui)
pack(uxp velmora-adobe-uxp.ccx)
put_dir(cep "" "${ADDONS}/adobe/cep")
put_lib(cep "lib/" core api log ui)
pack(cep velmora-adobe-cep.zip)

# The files that stay as they are.
put("${ADDONS}/word/manifest.xml.in" "${WORK}/payload/manifest.xml")
foreach(c browser wordpress gdocs adobe)
  put("${ADDONS}/${c}/howto-${c}.txt" "${WORK}/payload/howto-${c}.txt")
endforeach()
file(COPY_FILE "${NOTE}" "${WORK}/payload/README.md" RESULT rc)
if(NOT rc EQUAL 0)
  die("${NOTE}: ${rc}")
endif()
file(CHMOD "${WORK}/payload/README.md" PERMISSIONS ${FILE_MODE})

execute_process(
  COMMAND "${CMAKE_COMMAND}" -DDIR=${WORK}/payload -P "${CMAKE_CURRENT_LIST_DIR}/check_payload.cmake"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  die("the payload failed its check:\n${out}")
endif()

file(REMOVE_RECURSE "${OUT}")
file(RENAME "${WORK}/payload" "${OUT}" RESULT rc)
file(REMOVE_RECURSE "${WORK}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "build_payload: moving the payload to ${OUT}: ${rc}")
endif()
