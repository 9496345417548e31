# Tests of the terrain texture's codecs: DXT block encoders, the 8x8 DCT pair and the tile codec.
zekt_add_tests(NAME terraintexture_tests LIBS terraintexture SOURCES
  ${TEST_DIR}/DXTCodecEncodeTest.cpp
  ${TEST_DIR}/DCTTransformTest.cpp
  ${TEST_DIR}/DCTCodecTest.cpp
)
