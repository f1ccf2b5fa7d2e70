# Build constants: cache variables that end up in one generated header.
# A release build passes its own values; the defaults are a development
# build against the local test gateway.

if(APPLE)
  set(_qk_default_platform "macos")
else()
  set(_qk_default_platform "linux")
endif()

set(QK_GATEWAY_URL "wss://127.0.0.1:7443/" CACHE STRING "Trading gateway URL (wss:// only)")
set(QK_BRAND_ID "orlix-demo" CACHE STRING "Brand id")
set(QK_APP_VERSION "1.1.3" CACHE STRING "Application version")
set(QK_PLATFORM_NAME "${_qk_default_platform}" CACHE STRING "Platform name sent to the gateway")
set(QK_DEV_TOKEN "" CACHE STRING "Developer token")
set(QK_PIN_MODE "leaf" CACHE STRING "Certificate pin mode")
set(QK_PINS "" CACHE STRING "Comma-separated base64 SHA-256 SPKI pins (empty: development pins for the local test gateway)")
set(QK_EXTRA_CA "" CACHE STRING "Extra CA, PEM or base64 DER (empty: development CA for the local test gateway)")
set(QK_PUBLIC_DEMO ON CACHE BOOL "Public demo build")
set(QK_OFFERED_LANGUAGES "" CACHE STRING "Comma-separated offered language tags")

if(NOT QK_GATEWAY_URL MATCHES "^wss://")
  message(FATAL_ERROR "QK_GATEWAY_URL must start with wss://")
endif()

# Development certificates fill in pins and CA when none are given, for the
# local test gateway only; the tests use them whatever the gateway URL.
include(${CMAKE_CURRENT_LIST_DIR}/dev_certs.cmake OPTIONAL)
include(${CMAKE_CURRENT_LIST_DIR}/pin_constants.cmake)
qk_effective_pin_constants("${QK_GATEWAY_URL}" "${QK_PIN_MODE}" "${QK_PINS}" "${QK_EXTRA_CA}"
                           "${QK_DEV_PINS}" "${QK_DEV_EXTRA_CA}"
                           QK_EFFECTIVE_PIN_MODE QK_EFFECTIVE_PINS QK_EFFECTIVE_EXTRA_CA)

if(QK_PUBLIC_DEMO)
  set(QK_PUBLIC_DEMO_VALUE true)
else()
  set(QK_PUBLIC_DEMO_VALUE false)
endif()

# Raw string literals keep PEM newlines intact.
configure_file(${CMAKE_CURRENT_LIST_DIR}/build_config.h.in
               ${CMAKE_BINARY_DIR}/generated/qk/build_config.h @ONLY)
