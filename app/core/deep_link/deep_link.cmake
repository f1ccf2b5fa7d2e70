# The host that password-reset links point to; a release build sets its own.
set(QK_RESET_LINK_HOST "reset.tessaly-demo.invalid" CACHE STRING "Host of password-reset links")
set_property(SOURCE ${CMAKE_CURRENT_LIST_DIR}/reset_link.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS "QK_RESET_LINK_HOST=\"${QK_RESET_LINK_HOST}\"")
