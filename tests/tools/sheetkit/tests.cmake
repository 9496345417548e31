# The sheet editor's plug-in on the headless host.
if(TARGET toolhost)
  zekt_add_tests(NAME tools_sheetkit_host_tests LIBS toolhost test_gl_support platform SOURCES
    ${TEST_DIR}/AtlasToolTest.cpp
    ${TEST_DIR}/DocumentsTest.cpp
  )
  add_dependencies(tools_sheetkit_host_tests zekt-toolhost sheetkitplugin)
  target_compile_definitions(tools_sheetkit_host_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# The editor's classes in the test program: the preferences declarations through the declaration
# manager, the preferences object, the application's idle test and the tool's preferences.
if(TARGET sheetkit)
  zekt_add_tests(NAME tools_sheetkit_tests LIBS sheetkit $<LINK_LIBRARY:WHOLE_ARCHIVE,sheets> $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> edkit toolcommon
    decls framework platform SOURCES
    ${TEST_DIR}/AtlasAppTest.cpp
    ${TEST_DIR}/PreferencesTest.cpp
    ${CMAKE_SOURCE_DIR}/tools/sheetkit/Registrations.cpp
  )
endif()
