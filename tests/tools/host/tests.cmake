# The headless editor host and its test plug-ins ("testtoolx86.so", "duptypex86.so" beside the
# program, where the host looks for plug-ins).
if(TARGET toolhost)
  zekt_add_tool_plugin(test_tool_plugin OUTPUT testtoolx86 SOURCES ${TEST_DIR}/TestTool.cpp)
  zekt_add_tool_plugin(duplicate_type_plugin OUTPUT duptypex86 SOURCES ${TEST_DIR}/DuplicateType.cpp)
  zekt_add_tool_plugin(edkit_test_plugin OUTPUT edkittestx86 EDKIT SOURCES ${TEST_DIR}/WindowedTestTool.cpp)
  zekt_add_tests(NAME tools_host_tests LIBS toolhost test_gl_support platform SOURCES ${TEST_DIR}/ToolHostTest.cpp
    ${TEST_DIR}/WindowedToolTest.cpp)
  add_dependencies(tools_host_tests zekt-toolhost vonogen test_tool_plugin duplicate_type_plugin edkit_test_plugin
    cgkit_base mkcm)
  target_compile_definitions(tools_host_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
