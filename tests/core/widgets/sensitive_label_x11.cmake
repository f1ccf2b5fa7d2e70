# The secret label's selection test again on a real X server, which has the
# primary selection the offscreen platform lacks.
find_program(QK_XVFB_RUN xvfb-run)
if(QK_XVFB_RUN)
  add_test(NAME SensitiveLabel.OnX11 COMMAND ${QK_XVFB_RUN} -a $<TARGET_FILE:qk_tests>
           --gtest_filter=SensitiveLabel.*)
  # No GL: the label needs none, and the GLX driver Qt would load leaves an
  # allocation behind when it is unloaded at exit.
  set_tests_properties(SensitiveLabel.OnX11 PROPERTIES
                       ENVIRONMENT "QT_QPA_PLATFORM=xcb;QT_XCB_GL_INTEGRATION=none" TIMEOUT 120)
endif()
