# Fuzzing of the connection's inbound path (frames, losses, time, calls).
# Named to sort after fuzz.cmake, whose libFuzzer probe it reuses.
# - Always: the kept corpus is replayed through a normal build of the target.
# - With clang and libFuzzer: the target fuzzes for a bounded time; the
#   connection's own code is built instrumented, the rest comes from qkapp.
add_executable(qk_fuzz_replay_connection_inbound
  ${CMAKE_CURRENT_LIST_DIR}/connection_inbound_fuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
target_link_libraries(qk_fuzz_replay_connection_inbound PRIVATE qkapp)
set_target_properties(qk_fuzz_replay_connection_inbound PROPERTIES BUILD_RPATH "$<TARGET_FILE_DIR:qkapp>")
add_test(NAME fuzz_replay.connection_inbound
         COMMAND qk_fuzz_replay_connection_inbound ${CMAKE_CURRENT_LIST_DIR}/corpus/connection_inbound)
set_tests_properties(fuzz_replay.connection_inbound PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

if(QK_HAVE_LIBFUZZER)
  include(ExternalProject)
  set(_bin ${CMAKE_BINARY_DIR}/fuzz_connection)
  set(_launcher "")
  if(QK_CCACHE)
    set(_launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${QK_CCACHE})
  endif()
  ExternalProject_Add(qk_fuzzer_connection
    SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/libfuzzer_connection
    BINARY_DIR ${_bin}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${QK_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DQK_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DQK_GENERATED_DIR=${CMAKE_BINARY_DIR}/generated
               -DQK_PROTO_DIR=${CMAKE_BINARY_DIR}/app/proto -DQK_APP_LIBRARY=$<TARGET_FILE:qkapp>
               ${_launcher}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    DEPENDS qkapp)
  file(MAKE_DIRECTORY ${_bin}/corpus ${_bin}/artifacts)
  add_test(NAME fuzz.connection_inbound
           COMMAND ${_bin}/connection_inbound_fuzz -max_total_time=${QK_FUZZ_SECONDS} -timeout=10
                   -rss_limit_mb=2048 -detect_leaks=0 -artifact_prefix=${_bin}/artifacts/connection_inbound-
                   ${_bin}/corpus ${CMAKE_CURRENT_LIST_DIR}/corpus/connection_inbound
           WORKING_DIRECTORY ${_bin})
  # The application object and Qt internals live until exit on purpose.
  set_tests_properties(fuzz.connection_inbound PROPERTIES TIMEOUT 120
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0")
endif()
