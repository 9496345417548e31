# Localized-string declarations over a language table loaded from the input.
zekt_add_fuzz(NAME fuzz_locstr LIBS decls corelib test_support SOURCES ${FUZZ_DIR}/FuzzLocStr.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_locstr)
