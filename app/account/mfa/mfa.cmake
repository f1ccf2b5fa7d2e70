# QR codes of the two-step enrolment.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
target_link_libraries(qkapp PRIVATE PkgConfig::QRCODEGEN)

# Its licence text, shown on the licence page.
set(QK_QRCODEGEN_LICENCE ${CMAKE_SOURCE_DIR}/assets/licenses/qrcodegen/LICENSE)
set_source_files_properties(${QK_QRCODEGEN_LICENCE} PROPERTIES QT_RESOURCE_ALIAS assets/licenses/qrcodegen/LICENSE)
qt_add_resources(qkapp "qk_qrcodegen_licence" PREFIX "/" FILES ${QK_QRCODEGEN_LICENCE})
