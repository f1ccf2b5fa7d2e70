# The test-side QR reader used by the enrolment tests.
target_sources(qk_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/qr_decode.cpp ${CMAKE_CURRENT_LIST_DIR}/qr_decode.h)
