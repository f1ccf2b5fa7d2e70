# Secure storage against a real Secret Service (a private session bus with an
# unlocked gnome-keyring, see run_with_keyring.sh), and with none at all.
set(QK_KEYRING_DIR ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME storage_selfcheck_keyring
         COMMAND bash ${QK_KEYRING_DIR}/run_with_keyring.sh
                 bash ${QK_KEYRING_DIR}/self_check_lines.sh $<TARGET_FILE:tessaly-demo>)
add_test(NAME storage_selfcheck_without_bus
         COMMAND bash ${QK_KEYRING_DIR}/self_check_without_bus.sh $<TARGET_FILE:tessaly-demo>)

# gtest cases that need the keyring; not *_test.cpp, so qk_tests (which runs
# without a bus) does not pick them up.
file(GLOB QK_KEYRING_TEST_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/tests/core/platform/*_keyring.cpp)
add_executable(qk_keyring_tests ${QK_KEYRING_TEST_SOURCES} $<TARGET_OBJECTS:qk_test_main>)
target_link_libraries(qk_keyring_tests PRIVATE qk_test_support)
set_target_properties(qk_keyring_tests PROPERTIES BUILD_RPATH "$<TARGET_FILE_DIR:qkapp>")
add_test(NAME keychain_secure_storage_keyring
         COMMAND bash ${QK_KEYRING_DIR}/run_with_keyring.sh $<TARGET_FILE:qk_keyring_tests>)

set_tests_properties(storage_selfcheck_keyring storage_selfcheck_without_bus
                     keychain_secure_storage_keyring
                     PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
