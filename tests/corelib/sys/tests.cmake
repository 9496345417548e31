# Tests of locks, wake-up signals and threads.
zekt_add_tests(NAME corelib_sys_tests LIBS corelib SOURCES
  ${TEST_DIR}/SysLockTest.cpp
  ${TEST_DIR}/SpinLockTest.cpp
  ${TEST_DIR}/ThreadTest.cpp
)
