# The atmosphere editor plug-in through the headless host: its tool, main dialog, pages and ambient
# light dialog on the engine's own declarations of a game folder of the tests'.
if(TARGET toolhost)
  zekt_add_tests(NAME tools_caelix_tests LIBS toolhost renderer framework test_gl_support platform SOURCES
    ${TEST_DIR}/AmbientLightTest.cpp
    ${TEST_DIR}/CaelixPagesTest.cpp
    ${TEST_DIR}/CaelixToolTest.cpp
  )
  add_dependencies(tools_caelix_tests caelix zekt-toolhost)
  target_compile_definitions(tools_caelix_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endif()

# The parameter properties and the counted pointer, in the test's own process.
zekt_add_tests(NAME tools_caelix_unit_tests LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> toolcommon renderer framework
  platform SOURCES
  ${TEST_DIR}/ParameterEditableTest.cpp
  ${CMAKE_SOURCE_DIR}/tools/caelix/ParameterEditable.cpp
  ${CMAKE_SOURCE_DIR}/tools/caelix/SmartPtr.cpp
)
