# Tests of checksums, the text writer, dictionaries, bit messages, wide strings, UTF-8 and language tables.
zekt_add_tests(NAME corelib_data_tests LIBS corelib SOURCES
  ${TEST_DIR}/ChecksumTest.cpp
)
