# Tests of the library frame, heap, allocators, locks and threads.
zekt_add_tests(NAME corelib_base_tests LIBS corelib SOURCES
  ${TEST_DIR}/LibTest.cpp
  ${TEST_DIR}/HeapTest.cpp
  ${TEST_DIR}/SysLockTest.cpp
  ${TEST_DIR}/BlockAllocTest.cpp
  ${TEST_DIR}/DynamicBlockAllocTest.cpp
  ${TEST_DIR}/ThreadTest.cpp
)
