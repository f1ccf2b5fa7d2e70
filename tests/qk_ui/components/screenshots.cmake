# Where the kit's widget tests write their screenshots unless
# QK_TEST_OUTPUT_DIR names another folder.
target_compile_definitions(qk_tests PRIVATE
  QK_TEST_OUTPUT_DEFAULT="${CMAKE_BINARY_DIR}/test-output")
