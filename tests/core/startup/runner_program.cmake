# The running-terminal test starts the real tessaly-demo as a later start.
if(TARGET tessaly-demo)
  add_dependencies(qk_tests tessaly-demo)
  target_compile_definitions(qk_tests PRIVATE QK_RUNNER_PROGRAM="$<TARGET_FILE:tessaly-demo>")
endif()
