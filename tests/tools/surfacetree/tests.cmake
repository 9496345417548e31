# Tests of the surface-tree library: expressions, blends, the image cache and sources, stamp
# materials, road templates and stamp files, over the real file system and declaration manager.
zekt_add_tests(NAME tools_surfacetree_tests LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> toolcommon framework
  platform SOURCES
  ${TEST_DIR}/BlendTest.cpp
  ${TEST_DIR}/ExpressionParserTest.cpp
)
