# Fuzz targets for the text-to-SQL code (waybill list, waybill-number rule, dialect mapping,
# staging statements), built with clang's libFuzzer in a build of their own and run by CTest
# for a bounded time each. On by default where clang and its fuzzer runtime are installed.
option(KV_FUZZ "Build the libFuzzer targets with clang and run each in the tests" ON)
set(KV_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs in the tests")

if(KV_FUZZ)
  find_program(KV_CLANGXX NAMES clang++ clang++-14)
  set(kv_fuzz_ok FALSE)
  if(KV_CLANGXX)
    execute_process(COMMAND ${KV_CLANGXX} -print-resource-dir OUTPUT_VARIABLE kv_clang_resources
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    file(GLOB kv_fuzzer_runtime "${kv_clang_resources}/lib/linux/libclang_rt.fuzzer-x86_64.a"
                                "${kv_clang_resources}/lib/*/libclang_rt.fuzzer.a")
    if(kv_fuzzer_runtime)
      set(kv_fuzz_ok TRUE)
    endif()
  endif()
  if(NOT kv_fuzz_ok)
    message(STATUS "Fuzz targets: clang++ with the libFuzzer runtime not found, not built")
  else()
    include(ExternalProject)
    set(kv_fuzz_bin ${CMAKE_BINARY_DIR}/fuzz-build)
    # ccache speeds the sub-build up where it is installed; nothing else depends on it.
    set(kv_fuzz_launcher)
    find_program(KV_CCACHE ccache)
    if(KV_CCACHE)
      set(kv_fuzz_launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${KV_CCACHE})
    endif()
    ExternalProject_Add(kv_fuzz
      SOURCE_DIR ${CMAKE_SOURCE_DIR}/fuzz
      BINARY_DIR ${kv_fuzz_bin}
      CMAKE_ARGS -G Ninja
                 -DCMAKE_CXX_COMPILER=${KV_CLANGXX}
                 -DCMAKE_BUILD_TYPE=RelWithDebInfo
                 ${kv_fuzz_launcher}
                 -DKV_SOURCE_DIR=${CMAKE_SOURCE_DIR}
                 -DKV_PLATFORM_LIB=$<TARGET_FILE:korvane_platform>
      BUILD_ALWAYS ON
      INSTALL_COMMAND ""
      DEPENDS korvane_platform)
    foreach(target inputlist billcode dialect staging)
      set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${target})
      file(MAKE_DIRECTORY ${corpus})
      add_test(NAME fuzz_${target}
        COMMAND ${kv_fuzz_bin}/fuzz_${target} -max_total_time=${KV_FUZZ_SECONDS} -timeout=10
                -rss_limit_mb=2048 -print_final_stats=1 ${corpus} ${CMAKE_SOURCE_DIR}/fuzz/seeds/${target})
      set_tests_properties(fuzz_${target} PROPERTIES
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
        TIMEOUT 300 LABELS fuzz)
    endforeach()
  endif()
endif()
