# The one-window test again on a real X server with OpenGL (Xvfb with
# Mesa's GLX), where a web view composes through a texture: the offscreen
# platform has no OpenGL, so it never makes a window again.
find_program(QK_XVFB_RUN xvfb-run)
if(QK_XVFB_RUN AND TARGET qk_chart_web_tests)
  add_test(NAME OneWindowRoot.OnX11
           COMMAND ${QK_XVFB_RUN} -a -s "-screen 0 1600x1000x24" $<TARGET_FILE:qk_chart_web_tests>
                   --gtest_filter=OneWindowRootTest.*)
  set(QK_ONE_WINDOW_ENV "QT_QPA_PLATFORM=xcb")
  if(QK_UID STREQUAL "0")
    list(APPEND QK_ONE_WINDOW_ENV "QTWEBENGINE_DISABLE_SANDBOX=1")
  endif()
  set_tests_properties(OneWindowRoot.OnX11 PROPERTIES ENVIRONMENT "${QK_ONE_WINDOW_ENV}" TIMEOUT 120)
endif()

# The main window's own checks there too: the switcher's card placed on a
# real screen, Ctrl+Q through the window system's key path.
if(QK_XVFB_RUN)
  add_test(NAME MainWindow.OnX11
           COMMAND ${QK_XVFB_RUN} -a -s "-screen 0 1600x1000x24" $<TARGET_FILE:qk_tests>
                   --gtest_filter=MainWindowTest.*)
  set_tests_properties(MainWindow.OnX11 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 120)
endif()
