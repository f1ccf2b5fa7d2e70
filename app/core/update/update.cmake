# The "what's new" notes ship as a Qt resource, :/assets/whats_new.json.
set(QK_WHATS_NEW_FILE ${CMAKE_SOURCE_DIR}/assets/whats_new.json)
set_source_files_properties(${QK_WHATS_NEW_FILE} PROPERTIES QT_RESOURCE_ALIAS assets/whats_new.json)
qt_add_resources(qkapp "qk_whats_new" PREFIX "/" FILES ${QK_WHATS_NEW_FILE})
