# Tests of the editor tool library and of the surface-tree registrations it carries: property
# values, tables and their text form, the class tree, undo, what the plug-in registers at load.
zekt_add_tests(NAME tools_common_tests LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> toolcommon framework platform
  SOURCES
  ${TEST_DIR}/ClassTreeTest.cpp
  ${TEST_DIR}/PropertyBindingTest.cpp
  ${TEST_DIR}/PropertyTableTextTest.cpp
  ${TEST_DIR}/PropertyValueTest.cpp
  ${TEST_DIR}/UndoTest.cpp
  ${TEST_DIR}/../surfacetree/RegistrationsTest.cpp
)
