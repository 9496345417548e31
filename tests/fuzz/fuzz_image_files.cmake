# The TGA, BMP and PCX decoders over arbitrary bytes (byte 0 picks the decoder).
zekt_add_fuzz(NAME fuzz_image_files LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzImageFiles.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_image_files)
