# The window library stand-in (edkitx86.so) driven by a windowed tool of the test program.
if(TARGET edkit)
  zekt_add_tests(NAME tools_edkit_tests LIBS edkit $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> toolcommon framework platform
    SOURCES
    ${TEST_DIR}/DialogsTest.cpp
    ${TEST_DIR}/PreferenceDeclsTest.cpp
    ${TEST_DIR}/PreferencesTest.cpp
    ${TEST_DIR}/PropertyDialogTest.cpp
    ${TEST_DIR}/PumpTest.cpp
    ${TEST_DIR}/WindowTreeTest.cpp
    ${CMAKE_SOURCE_DIR}/tools/edkit/PreferenceFile.cpp
  )
endif()
