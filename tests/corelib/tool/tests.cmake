# The core library's plug-in build, on its own: no test support, which carries the engine build.
add_executable(corelib_tool_tests ${TEST_DIR}/ToolBuildTest.cpp ${TEST_DIR}/WideTextTest.cpp)
target_link_libraries(corelib_tool_tests PRIVATE corelib_tool GTest::gtest_main Threads::Threads)
gtest_discover_tests(corelib_tool_tests DISCOVERY_TIMEOUT 60 PROPERTIES
  ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0")
