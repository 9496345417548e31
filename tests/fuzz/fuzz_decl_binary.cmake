# Binary declaration files and the token cache file through the declaration manager.
zekt_add_fuzz(NAME fuzz_decl_binary LIBS decls framework platform test_support SOURCES ${FUZZ_DIR}/FuzzDeclBinary.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_decl_binary)
