# The session store against a real Secret Service (see
# tests/core/storage/run_with_keyring.sh); not *_test.cpp, so qk_tests,
# which runs without a bus, does not pick it up.
file(GLOB QK_ACCOUNT_KEYRING_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_keyring.cpp)
add_executable(qk_account_keyring_tests ${QK_ACCOUNT_KEYRING_SOURCES} $<TARGET_OBJECTS:qk_test_main>)
target_link_libraries(qk_account_keyring_tests PRIVATE qk_test_support)
set_target_properties(qk_account_keyring_tests PROPERTIES BUILD_RPATH "$<TARGET_FILE_DIR:qkapp>")
add_test(NAME session_store_keyring
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/core/storage/run_with_keyring.sh
                 $<TARGET_FILE:qk_account_keyring_tests>)
set_tests_properties(session_store_keyring PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
