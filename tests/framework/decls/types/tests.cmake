# The declaration types, each loaded from a pack through the real file system and manager.
zekt_add_tests(NAME decl_types_tests LIBS framework platform SOURCES
  ${TEST_DIR}/DeclAFTest.cpp
  ${TEST_DIR}/DeclDecalImposterTest.cpp
  ${TEST_DIR}/DeclEntityDefTest.cpp
  ${TEST_DIR}/DeclLocStrTest.cpp
  ${TEST_DIR}/DeclModelExportTest.cpp
  ${TEST_DIR}/DeclSurfaceTypeTest.cpp
  ${TEST_DIR}/DeclTableSkinTest.cpp
  ${TEST_DIR}/DeclTypesAllTest.cpp
)
