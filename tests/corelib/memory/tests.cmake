# Tests of the heap and the block allocators (the registered pools are tested with the parse tests, whose fixture they share).
zekt_add_tests(NAME corelib_memory_tests LIBS corelib SOURCES
  ${TEST_DIR}/HeapTest.cpp
  ${TEST_DIR}/BlockAllocTest.cpp
  ${TEST_DIR}/DynamicBlockAllocTest.cpp
)
