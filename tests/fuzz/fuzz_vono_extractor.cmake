# The stamp editor's terrain texture extractor over whole ".vono" files: its load checks, then
# areas read, decoded and encoded without GL; the seeds are the terrain texture's own.
zekt_add_fuzz(NAME fuzz_vono_extractor LIBS vonostamp test_support SOURCES ${FUZZ_DIR}/FuzzVonoExtractor.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
  CORPUS ${CMAKE_BINARY_DIR}/fuzz_seeds/fuzz_vono)
if(NOT ZEKT_FUZZ)
  set_tests_properties(fuzz_vono_extractor.corpus PROPERTIES FIXTURES_REQUIRED vono_seeds)
endif()
