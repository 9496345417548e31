# The editors' property-table text blocks over arbitrary text.
zekt_add_fuzz(NAME fuzz_property_table LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> toolcommon framework platform
  test_support SOURCES ${FUZZ_DIR}/FuzzPropertyTable.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_property_table)
