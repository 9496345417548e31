# The ".atlas" sheet document reader: document and winding blocks with their property tables.
zekt_add_fuzz(NAME fuzz_atlas LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,sheets> $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree>
  toolcommon framework platform test_support SOURCES ${FUZZ_DIR}/FuzzAtlas.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_atlas)
