# The declaration manager over the real file system: types, files, templates, binary forms,
# reloading and the console commands.
zekt_add_tests(NAME decls_tests LIBS decls framework platform SOURCES
  ${TEST_DIR}/DeclManagerTest.cpp
  ${TEST_DIR}/DeclSourceFileTest.cpp
  ${TEST_DIR}/DeclTemplateTest.cpp
  ${TEST_DIR}/DeclBinaryTest.cpp
  ${TEST_DIR}/DeclReloadTest.cpp
  ${TEST_DIR}/DeclCommandsTest.cpp
  ${TEST_DIR}/MapEnvDeclsTest.cpp
)
