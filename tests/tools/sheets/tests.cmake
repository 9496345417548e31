# The texture sheet editor's library: its windings without a window. The base classes' type records
# come with the surface-tree registrations.
zekt_add_tests(NAME tools_sheets_tests LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,sheets> $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree>
  toolcommon framework platform
  SOURCES
  ${TEST_DIR}/SheetWindingTest.cpp
)
