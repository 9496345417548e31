# Tests of map source files, Base64, timers and the rectangle packer.
zekt_add_tests(NAME corelib_periphery_tests LIBS corelib SOURCES
  ${TEST_DIR}/Base64Test.cpp
  ${TEST_DIR}/TimerTest.cpp
  ${TEST_DIR}/RectPackerTest.cpp
  ${TEST_DIR}/MapPrimitiveTest.cpp
  ${TEST_DIR}/MapFileTest.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)
if(TARGET corelib_periphery_tests)
  target_compile_definitions(corelib_periphery_tests PRIVATE ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
