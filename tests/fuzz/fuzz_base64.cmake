# Base64 text decoded and bytes encoded back and forth.
zekt_add_fuzz(NAME fuzz_base64 LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzBase64.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_base64)
