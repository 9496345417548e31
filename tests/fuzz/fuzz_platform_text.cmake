# Journal records, "/proc/cpuinfo" text and console input bytes over arbitrary input.
zekt_add_fuzz(NAME fuzz_platform_text LIBS platform framework SOURCES ${FUZZ_DIR}/FuzzPlatformText.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_platform_text ${FUZZ_SEEDS}/fuzz_platform_text)
