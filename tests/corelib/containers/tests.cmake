# Tests of lists, string lists and hash indexes.
zekt_add_tests(NAME corelib_containers_tests LIBS corelib SOURCES
  ${TEST_DIR}/ListTest.cpp
  ${TEST_DIR}/HashIndexTest.cpp
  ${TEST_DIR}/LinkListTest.cpp
)
