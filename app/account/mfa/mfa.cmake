# QR codes of the two-step enrolment.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
target_link_libraries(qkapp PRIVATE PkgConfig::QRCODEGEN)
