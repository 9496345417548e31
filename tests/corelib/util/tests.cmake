# Tests of timers and the rectangle packer.
zekt_add_tests(NAME corelib_util_tests LIBS corelib SOURCES
  ${TEST_DIR}/TimerTest.cpp
  ${TEST_DIR}/RectPackerTest.cpp
)
