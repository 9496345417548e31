# Tests of the stamp editor's library: the tile decoder and its inverse transform on all three
# paths, against the terrain texture's own encoder and decoder.
zekt_add_tests(NAME tools_vonostamp_tests LIBS vonostamp SOURCES
  ${TEST_DIR}/DCTTileCodecTest.cpp
  ${TEST_DIR}/InverseDCTTest.cpp
)
# The in-view editing's geometry over the renderer's static models.
zekt_add_tests(NAME tools_stampedit_tests LIBS vonostamp renderer framework platform SOURCES
  ${TEST_DIR}/EditMeshTest.cpp
)
