# The indicator settings over the real chart page in a real web view.
file(GLOB QK_INDICATOR_SETTINGS_WEB_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_webtest.cpp)
add_executable(qk_indicator_settings_web_tests ${QK_INDICATOR_SETTINGS_WEB_TESTS}
               $<TARGET_OBJECTS:qk_test_main>)
target_link_libraries(qk_indicator_settings_web_tests PRIVATE qk_test_support)
set_target_properties(qk_indicator_settings_web_tests PROPERTIES
  BUILD_RPATH "$<TARGET_FILE_DIR:qkapp>")
set(QK_INDICATOR_SETTINGS_WEB_ENV "QT_QPA_PLATFORM=offscreen")
execute_process(COMMAND id -u OUTPUT_VARIABLE QK_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
if(QK_UID STREQUAL "0")
  list(APPEND QK_INDICATOR_SETTINGS_WEB_ENV "QTWEBENGINE_DISABLE_SANDBOX=1")
endif()
gtest_discover_tests(qk_indicator_settings_web_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                     PROPERTIES ENVIRONMENT "${QK_INDICATOR_SETTINGS_WEB_ENV}" TIMEOUT 120)
