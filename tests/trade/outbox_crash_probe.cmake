# The program the outbox durability test kills at each step of a submit.
add_executable(outbox_crash_probe ${CMAKE_CURRENT_LIST_DIR}/outbox_crash_probe.cpp)
target_link_libraries(outbox_crash_probe PRIVATE qk_test_gateway_lib)
set_target_properties(outbox_crash_probe PROPERTIES BUILD_RPATH "$<TARGET_FILE_DIR:qkapp>")
add_dependencies(qk_tests outbox_crash_probe)
target_compile_definitions(qk_tests PRIVATE QK_OUTBOX_CRASH_PROBE="$<TARGET_FILE:outbox_crash_probe>")
