# Derives, from VELMORA_VERSION (YYYY.MM.DD.NNNN) and VELMORA_SITE, the forms
# that each add-on's host accepts:
#   VELMORA_VERSION_DOTTED  2026.10.29.34    Word manifest, browser extension
#   VELMORA_VERSION_CEP     2026.1029.34     Illustrator panel
#   VELMORA_VERSION_UXP     26.10.29         InDesign and Photoshop plug-in
#   VELMORA_SITE_ORIGIN     https://velmora.uz (the site without its final "/")
# VELMORA_VERSION itself serves the WordPress plug-in.

if(NOT VELMORA_VERSION MATCHES "^[0-9][0-9]([0-9][0-9])\\.([0-9][0-9])\\.([0-9][0-9])\\.([0-9]+)$")
  message(FATAL_ERROR "VELMORA_VERSION must read YYYY.MM.DD.NNNN, not \"${VELMORA_VERSION}\"")
endif()
set(_yy "${CMAKE_MATCH_1}")
set(_mm "${CMAKE_MATCH_2}")
set(_dd "${CMAKE_MATCH_3}")
set(_build "${CMAKE_MATCH_4}")
string(REGEX MATCH "^[0-9]+" _yyyy "${VELMORA_VERSION}")
# Hosts read each part as a number: no leading zeros.
math(EXPR _m "${_mm}")
math(EXPR _d "${_dd}")
math(EXPR _b "${_build}")
math(EXPR _y "${_yy}")
set(VELMORA_VERSION_DOTTED "${_yyyy}.${_m}.${_d}.${_b}")
set(VELMORA_VERSION_CEP "${_yyyy}.${_m}${_dd}.${_b}")
set(VELMORA_VERSION_UXP "${_y}.${_m}.${_d}")

if(NOT VELMORA_SITE MATCHES "^https://[^/]+/$")
  message(FATAL_ERROR "VELMORA_SITE must be an https root address ending in \"/\", not \"${VELMORA_SITE}\"")
endif()
string(REGEX REPLACE "/$" "" VELMORA_SITE_ORIGIN "${VELMORA_SITE}")
