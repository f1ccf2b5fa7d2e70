# The chart page in a real web view: a binary of its own, since the web
# view's sandbox must be switched off when the tests run as root (and only then).
file(GLOB_RECURSE QK_CHART_WEB_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../*_webtest.cpp
     ${CMAKE_CURRENT_LIST_DIR}/*.h)
add_executable(qk_chart_web_tests ${QK_CHART_WEB_TESTS} $<TARGET_OBJECTS:qk_test_main>)
target_link_libraries(qk_chart_web_tests PRIVATE qk_test_support)
target_compile_definitions(qk_chart_web_tests PRIVATE
  QK_TEST_OUTPUT_DEFAULT="${CMAKE_BINARY_DIR}/test-output"
  QK_CHART_WEB_DATA="${CMAKE_CURRENT_LIST_DIR}/data")
set_target_properties(qk_chart_web_tests PROPERTIES BUILD_RPATH "$<TARGET_FILE_DIR:qkapp>")
set(QK_CHART_WEB_ENV "QT_QPA_PLATFORM=offscreen")
execute_process(COMMAND id -u OUTPUT_VARIABLE QK_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(QK_UID STREQUAL "0")
  list(APPEND QK_CHART_WEB_ENV "QTWEBENGINE_DISABLE_SANDBOX=1")
endif()
gtest_discover_tests(qk_chart_web_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT "${QK_CHART_WEB_ENV}" TIMEOUT 120)
