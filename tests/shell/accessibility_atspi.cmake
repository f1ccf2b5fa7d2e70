# The accessibility tests again with Qt's AT-SPI bridge on (a session bus,
# the accessibility bus and a virtual X display): focus and description
# events are sent only while the bridge is on.
find_program(QK_XVFB_RUN xvfb-run)
find_program(QK_DBUS_RUN_SESSION dbus-run-session)
if(QK_XVFB_RUN AND QK_DBUS_RUN_SESSION AND EXISTS /usr/libexec/at-spi-bus-launcher)
  add_test(NAME Accessibility.OnAtSpi
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/../support/with_atspi.sh $<TARGET_FILE:qk_tests>
                   --gtest_filter=Accessibility*)
  set_tests_properties(Accessibility.OnAtSpi PROPERTIES ENVIRONMENT "QK_REQUIRE_ACCESSIBILITY_BRIDGE=1" TIMEOUT 300)
endif()
