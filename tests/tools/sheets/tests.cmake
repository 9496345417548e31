# The texture sheet editor's library. The base classes' type records come with the surface-tree
# registrations.
zekt_add_tests(NAME tools_sheets_tests LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,sheets> $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree>
  toolcommon framework platform
  SOURCES
  ${TEST_DIR}/SheetWindingTest.cpp
)
# With the image manager and the document windows on the off-screen context, drawn into the
# headless host's window surfaces and read back.
if(TARGET toolhost)
  zekt_add_tests(NAME tools_sheets_window_tests XVFB LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,sheets>
    $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> toolcommon toolhost renderer framework platform test_gl_support
    SOURCES
    ${TEST_DIR}/ImageWindingTest.cpp
    ${TEST_DIR}/SheetCompileTest.cpp
    ${TEST_DIR}/SheetFileTest.cpp
    ${TEST_DIR}/SheetWndTest.cpp
  )
  target_compile_definitions(tools_sheets_window_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endif()
