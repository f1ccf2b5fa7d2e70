# Fuzzing of the DER/PEM reader and the pin-policy parser.
# - Always: the kept corpus (and this build's development certificates) is
#   replayed through each target by a normal build of it.
# - With clang and libFuzzer: each target also fuzzes for a bounded time.
set(QK_FUZZ_DIR ${CMAKE_CURRENT_LIST_DIR})
set(QK_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under ctest")
set(QK_FUZZ_TARGETS der_pem pin_policy)

foreach(name ${QK_FUZZ_TARGETS})
  add_executable(qk_fuzz_replay_${name} ${QK_FUZZ_DIR}/${name}_fuzz.cpp ${QK_FUZZ_DIR}/replay_main.cpp)
  target_link_libraries(qk_fuzz_replay_${name} PRIVATE qkapp)
  set_target_properties(qk_fuzz_replay_${name} PROPERTIES BUILD_RPATH "$<TARGET_FILE_DIR:qkapp>")
  add_test(NAME fuzz_replay.${name}
           COMMAND qk_fuzz_replay_${name} ${QK_FUZZ_DIR}/corpus/${name} ${CMAKE_BINARY_DIR}/dev_certs)
endforeach()

find_program(QK_CLANGXX NAMES clang++-14 clang++)
set(QK_HAVE_LIBFUZZER OFF)
# The fuzzers link the library: not with a sanitized one, whose gcc runtime
# cannot share a process with clang's.
if(QK_CLANGXX AND NOT QK_SANITIZE)
  set(_probe_dir ${CMAKE_BINARY_DIR}/fuzz_probe)
  file(MAKE_DIRECTORY ${_probe_dir})
  file(WRITE ${_probe_dir}/probe.cpp
       "#include <cstdint>\n#include <cstddef>\n"
       "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${QK_CLANGXX} -fsanitize=fuzzer,address probe.cpp -o probe
                  WORKING_DIRECTORY ${_probe_dir} RESULT_VARIABLE _probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(_probe_rc EQUAL 0)
    set(QK_HAVE_LIBFUZZER ON)
  endif()
endif()

if(QK_HAVE_LIBFUZZER)
  include(ExternalProject)
  set(QK_FUZZ_BIN ${CMAKE_BINARY_DIR}/fuzz)
  set(_launcher "")
  if(QK_CCACHE)
    set(_launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${QK_CCACHE})
  endif()
  ExternalProject_Add(qk_fuzzers
    SOURCE_DIR ${QK_FUZZ_DIR}/libfuzzer
    BINARY_DIR ${QK_FUZZ_BIN}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${QK_CLANGXX} -DCMAKE_BUILD_TYPE=RelWithDebInfo
               -DQK_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DQK_GENERATED_DIR=${CMAKE_BINARY_DIR}/generated
               ${_launcher}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
  foreach(name ${QK_FUZZ_TARGETS})
    file(MAKE_DIRECTORY ${QK_FUZZ_BIN}/corpus_${name} ${QK_FUZZ_BIN}/artifacts)
    add_test(NAME fuzz.${name}
             COMMAND ${QK_FUZZ_BIN}/${name}_fuzz -max_total_time=${QK_FUZZ_SECONDS} -timeout=5
                     -rss_limit_mb=2048 -artifact_prefix=${QK_FUZZ_BIN}/artifacts/${name}-
                     ${QK_FUZZ_BIN}/corpus_${name} ${QK_FUZZ_DIR}/corpus/${name} ${CMAKE_BINARY_DIR}/dev_certs
             WORKING_DIRECTORY ${QK_FUZZ_BIN})
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 120)
  endforeach()
else()
  message(STATUS "libFuzzer not available: fuzz targets only replay their corpus")
endif()
