# Declaration source files through the declaration manager.
zekt_add_fuzz(NAME fuzz_decl_source LIBS decls framework platform test_support SOURCES ${FUZZ_DIR}/FuzzDeclSource.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_decl_source)
