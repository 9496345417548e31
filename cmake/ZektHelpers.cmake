# Small helpers shared by the per-folder build files.

# zekt_add_tests(NAME <exe> SOURCES ... LIBS ... [LABELS ...] [XVFB] [RESOURCE_LOCK <name>])
# One GoogleTest executable, registered with CTest test by test; LABELS lets a run pick groups.
# XVFB runs every test of it on a virtual X server of its own (label "xvfb", tests/support/
# xvfb-test.sh), so window tests are real on a machine without a display. RESOURCE_LOCK keeps every
# test of it from running beside another test that holds the same lock.
function(zekt_add_tests)
  cmake_parse_arguments(T "XVFB" "NAME;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_SOURCES)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE test_support ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(T_XVFB)
    set_target_properties(${T_NAME} PROPERTIES
      CROSSCOMPILING_EMULATOR "${CMAKE_SOURCE_DIR}/tests/support/xvfb-test.sh")
    list(APPEND T_LABELS xvfb)
  endif()
  # One variable a property: the discovery splits a value at its semicolons, which would turn a
  # second variable into a property name of its own.
  set(_props ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
      ENVIRONMENT_MODIFICATION "UBSAN_OPTIONS=set:print_stacktrace=1:halt_on_error=1")
  if(T_LABELS)
    list(APPEND _props LABELS "${T_LABELS}")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND _props RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_TIMEOUT 60 PROPERTIES ${_props})
endfunction()

# zekt_add_bench(NAME <exe> SOURCES ... LIBS ...)
function(zekt_add_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT B_SOURCES)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# zekt_add_fuzz(NAME <target> SOURCES ... LIBS ... CORPUS <dir> ...)
# A parser's fuzz entry (LLVMFuzzerTestOneInput). In the normal build it links a small driver
# that feeds every file of its seed corpora once, and CTest runs that; with ZEKT_FUZZ (clang)
# it links libFuzzer instead for real fuzzing runs. A corpus under FUZZ_SEEDS is written by
# tests/fuzz/make_seeds.py before the corpus runs.
function(zekt_add_fuzz)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;CORPUS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS} Threads::Threads)
  if(ZEKT_FUZZ)
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${F_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz/FuzzDriver.cpp)
    add_test(NAME ${F_NAME}.corpus COMMAND ${F_NAME} ${F_CORPUS})
    set_tests_properties(${F_NAME}.corpus PROPERTIES
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
    foreach(_c ${F_CORPUS})
      if(FUZZ_SEEDS AND _c MATCHES "^${FUZZ_SEEDS}/")
        set_tests_properties(${F_NAME}.corpus PROPERTIES FIXTURES_REQUIRED fuzz_seeds)
      endif()
    endforeach()
  endif()
endfunction()
