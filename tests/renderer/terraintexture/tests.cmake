# Tests of the terrain texture's codecs: DXT block encoders, the 8x8 DCT pair and the tile codec.
zekt_add_tests(NAME terraintexture_tests LIBS terraintexture SOURCES
  ${TEST_DIR}/DXTCodecEncodeTest.cpp
  ${TEST_DIR}/DCTTransformTest.cpp
  ${TEST_DIR}/DCTCodecTest.cpp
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
