# The gateway program test starts the real qk-test-gateway binary.
if(TARGET qk-test-gateway)
  add_dependencies(qk_tests qk-test-gateway)
  target_compile_definitions(qk_tests PRIVATE
    QK_TEST_GATEWAY_PROGRAM="$<TARGET_FILE:qk-test-gateway>")
endif()
