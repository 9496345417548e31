# Tests of captures on the off-screen GL context: 2D drawing read back, screenshots, shots and the
# renderer's small commands.
zekt_add_tests(NAME renderer_capture_tests LIBS renderer framework platform test_gl_support SOURCES
  ${TEST_DIR}/CommandsTest.cpp
  ${TEST_DIR}/RenderCopyTest.cpp
  ${TEST_DIR}/ReportsTest.cpp
  ${TEST_DIR}/ScreenshotTest.cpp
)
if(TARGET renderer_capture_tests)
  add_dependencies(renderer_capture_tests cgkit)
  target_compile_definitions(renderer_capture_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
# Seconds of measured frames: the "slow" label picks or skips them.
zekt_add_tests(NAME renderer_capture_slow_tests LIBS renderer framework platform test_gl_support LABELS slow SOURCES
  ${TEST_DIR}/BenchmarkCommandTest.cpp
)
if(TARGET renderer_capture_slow_tests)
  add_dependencies(renderer_capture_slow_tests cgkit)
  target_compile_definitions(renderer_capture_slow_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
