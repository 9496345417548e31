# Tests of the Linux platform layer, and of the zekt program run as a process.
zekt_add_tests(NAME platform_tests LIBS platform framework SOURCES
  ${TEST_DIR}/ClockTest.cpp
  ${TEST_DIR}/ExitTest.cpp
  ${TEST_DIR}/FilesTest.cpp
  ${TEST_DIR}/SysEventsTest.cpp
  ${TEST_DIR}/RawTerminalTest.cpp
  ${TEST_DIR}/SysTimeTest.cpp
  ${TEST_DIR}/ThreadsTest.cpp
  ${TEST_DIR}/TTYConsoleTest.cpp
)

# Their dedicated servers open the default port numbers.
zekt_add_tests(NAME zekt_program_tests LIBS corelib RESOURCE_LOCK zekt_default_ports SOURCES
  ${TEST_DIR}/ProgramTest.cpp
  ${TEST_DIR}/ServerStartupTest.cpp
  ${TEST_DIR}/TerminalTest.cpp
)
if(TARGET zekt_program_tests)
  add_dependencies(zekt_program_tests zekt samplegame)
  target_compile_definitions(zekt_program_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    XVFB_TEST_RUNNER="${CMAKE_SOURCE_DIR}/tests/support/xvfb-test.sh")
endif()
if(TARGET platform_tests)
  target_compile_definitions(platform_tests PRIVATE ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
