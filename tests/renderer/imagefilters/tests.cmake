# Tests of the two-times resampling filters and the tile pipeline's pixel helpers.
zekt_add_tests(NAME imagefilters_tests LIBS imagefilters SOURCES
  ${TEST_DIR}/Upsample2xUnrolledTest.cpp
  ${TEST_DIR}/Resample2xTest.cpp
  ${TEST_DIR}/PixelHelpersTest.cpp
)
