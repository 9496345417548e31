# Tests of the terrain texture's codecs: DXT block codecs, the 8x8 DCT kernels, the tile codec (also
# against libjpeg-turbo) and its quality search.
find_package(PkgConfig REQUIRED)
pkg_check_modules(JPEG REQUIRED IMPORTED_TARGET libjpeg)
find_library(SQUISH_LIBRARY squish REQUIRED)
zekt_add_tests(NAME terraintexture_tests LIBS terraintexture PkgConfig::JPEG ${SQUISH_LIBRARY} test_gl_support SOURCES
  ${TEST_DIR}/DXTCodecEncodeTest.cpp
  ${TEST_DIR}/DXTCodecDecodeTest.cpp
  ${TEST_DIR}/DXTCodecSearchTest.cpp
  ${TEST_DIR}/DXTCodecSIMDTest.cpp
  ${TEST_DIR}/DCTTransformTest.cpp
  ${TEST_DIR}/DCTKernelsTest.cpp
  ${TEST_DIR}/DCTCodecTest.cpp
  ${TEST_DIR}/DCTQualitySearchTest.cpp
  ${TEST_DIR}/DCTCodecJpegTest.cpp
)

# The streamed terrain texture: its file, levels, cache, threads and commands, on files written by
# the test writer; the GL cases run on the off-screen Mesa context.
zekt_add_tests(NAME vono_texture_tests LIBS renderer framework platform filesystem test_gl_support vono_writer SOURCES
  ${TEST_DIR}/VonoTextureFileTest.cpp
  ${TEST_DIR}/VonoTextureWindowTest.cpp
  ${TEST_DIR}/VonoTextureStreamTest.cpp
  ${TEST_DIR}/VonoTextureGLTest.cpp
  ${TEST_DIR}/VonoImageManagerTest.cpp
)
