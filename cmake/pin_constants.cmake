# The pin mode, pins and extra CA a build trusts. The development pins and
# CA made in the build folder serve only a build for the local test gateway
# (wss on 127.0.0.1 or localhost): their private keys lie in that folder. A
# build for any other gateway given no pins and no CA of its own trusts
# nothing ("release build made without pins").
#
# Included by build_constants.cmake, or run as a script that writes the
# three values as a JSON object {"mode", "pins", "extraCa"}:
#   cmake -DQK_GATEWAY_URL=<url> [-DQK_PIN_MODE=leaf] [-DQK_PINS=...] [-DQK_EXTRA_CA=...]
#         [-DQK_DEV_PINS=...] [-DQK_DEV_EXTRA_CA=...] -DQK_PIN_CONSTANTS_OUT=<file>
#         -P pin_constants.cmake

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_policy(VERSION 3.25)
endif()

function(qk_is_local_gateway url out)
  string(TOLOWER "${url}" lower)
  if(lower MATCHES "^wss://(127\\.0\\.0\\.1|localhost)(:[0-9]+)?(/.*)?$")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(qk_effective_pin_constants url mode pins ca dev_pins dev_ca out_mode out_pins out_ca)
  qk_is_local_gateway("${url}" local)
  if(local)
    if(pins STREQUAL "")
      set(pins "${dev_pins}")
    endif()
    if(ca STREQUAL "")
      set(ca "${dev_ca}")
    endif()
  elseif(pins STREQUAL "" AND ca STREQUAL "" AND mode STREQUAL "leaf")
    set(mode "")
  endif()
  set(${out_mode} "${mode}" PARENT_SCOPE)
  set(${out_pins} "${pins}" PARENT_SCOPE)
  set(${out_ca} "${ca}" PARENT_SCOPE)
endfunction()

function(_qk_json_text value out)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  string(REPLACE "\n" "\\n" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT DEFINED QK_PIN_MODE)
    set(QK_PIN_MODE "leaf")
  endif()
  qk_effective_pin_constants("${QK_GATEWAY_URL}" "${QK_PIN_MODE}" "${QK_PINS}" "${QK_EXTRA_CA}"
                             "${QK_DEV_PINS}" "${QK_DEV_EXTRA_CA}" mode pins ca)
  _qk_json_text("${mode}" mode)
  _qk_json_text("${pins}" pins)
  _qk_json_text("${ca}" ca)
  set(json "{}")
  string(JSON json SET "${json}" mode "${mode}")
  string(JSON json SET "${json}" pins "${pins}")
  string(JSON json SET "${json}" extraCa "${ca}")
  file(WRITE "${QK_PIN_CONSTANTS_OUT}" "${json}\n")
endif()
