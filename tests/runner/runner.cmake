# The runner's window rules and channel handlers are tested in qk_tests.
if(TARGET qk_runner_lib)
  target_link_libraries(qk_tests PRIVATE qk_runner_lib)
endif()
