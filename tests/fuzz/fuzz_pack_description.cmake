# The description files of packs over arbitrary text.
if(TARGET filesystem_packs)
  zekt_add_fuzz(NAME fuzz_pack_description LIBS filesystem_packs corelib test_support
    SOURCES ${FUZZ_DIR}/FuzzPackDescription.cpp ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
    CORPUS ${FUZZ_SEEDS}/fuzz_pack_description)
endif()
