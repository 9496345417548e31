# Tests of map source files.
zekt_add_tests(NAME corelib_map_tests LIBS corelib SOURCES
  ${TEST_DIR}/MapPrimitiveTest.cpp
  ${TEST_DIR}/MapFileTest.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)
if(TARGET corelib_map_tests)
  target_compile_definitions(corelib_map_tests PRIVATE ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
