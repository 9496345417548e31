# The surface-tree readers: blend, stamp-material and road-template declarations, expressions,
# stamp files, Targa sources and surface-tree documents (byte 0 picks the reader).
zekt_add_fuzz(NAME fuzz_surfacetree LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> toolcommon framework platform
  test_support SOURCES ${FUZZ_DIR}/FuzzSurfaceTree.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_surfacetree ${FUZZ_SEEDS}/fuzz_surfacetree)
