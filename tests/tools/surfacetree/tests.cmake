# Tests of the surface-tree library: expressions, blends, the image cache and sources, stamp
# materials, road templates and stamp files, over the real file system and declaration manager
# (the cache's uploads on the off-screen GL context).
zekt_add_tests(NAME tools_surfacetree_tests LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> toolcommon renderer
  framework platform test_gl_support SOURCES
  ${TEST_DIR}/BatchReadTest.cpp
  ${TEST_DIR}/BlendTest.cpp
  ${TEST_DIR}/DocumentTest.cpp
  ${TEST_DIR}/ExpressionParserTest.cpp
  ${TEST_DIR}/ImageCacheTest.cpp
  ${TEST_DIR}/LibraryTest.cpp
  ${TEST_DIR}/StampFileTest.cpp
  ${TEST_DIR}/StampMaterialTest.cpp
  ${TEST_DIR}/TextureTGATest.cpp
)

# The surface-tree sources and the stamp rasterizer, which draw through the sample game's programs
# into the host's render targets, read back by their pixels.
if(TARGET toolhost)
  zekt_add_tests(NAME tools_surfacetree_gl_tests XVFB LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> toolcommon
    toolhost renderer framework platform test_gl_support SOURCES
    ${TEST_DIR}/GeometryBasedTest.cpp
    ${TEST_DIR}/StampRasterizerTest.cpp
  )
  target_compile_definitions(tools_surfacetree_gl_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
