# The headless editor host and its test plug-ins ("testtoolx86.so", "duptypex86.so", "stleftx86.so"
# beside the program, where the host looks for plug-ins).
if(TARGET toolhost)
  zekt_add_tool_plugin(test_tool_plugin OUTPUT testtoolx86 SOURCES ${TEST_DIR}/TestTool.cpp)
  zekt_add_tool_plugin(duplicate_type_plugin OUTPUT duptypex86 SOURCES ${TEST_DIR}/DuplicateType.cpp)
  zekt_add_tool_plugin(edkit_test_plugin OUTPUT edkittestx86 EDKIT SOURCES ${TEST_DIR}/WindowedTestTool.cpp)
  # A tool that leaves the surface-tree library running ("stleftx86.so").
  zekt_add_tool_plugin(left_running_plugin OUTPUT stleftx86 SOURCES ${TEST_DIR}/LeftRunningTool.cpp)
  target_link_libraries(left_running_plugin PRIVATE surfacetree vonostamp terraintexture imagefilters toolcommon
    corelib_tool)
  zekt_add_tests(NAME tools_host_tests LIBS toolhost test_gl_support platform SOURCES ${TEST_DIR}/ToolHostTest.cpp
    ${TEST_DIR}/WindowedToolTest.cpp)
  add_dependencies(tools_host_tests zekt-toolhost vonogen test_tool_plugin duplicate_type_plugin edkit_test_plugin
    left_running_plugin cgkit_base mkcm)
  target_compile_definitions(tools_host_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
