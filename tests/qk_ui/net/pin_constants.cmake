# The pin constants test runs the build's own rule as a CMake script.
target_compile_definitions(qk_tests PRIVATE
  QK_CMAKE_COMMAND="${CMAKE_COMMAND}"
  QK_PIN_CONSTANTS_SCRIPT="${CMAKE_SOURCE_DIR}/cmake/pin_constants.cmake")
