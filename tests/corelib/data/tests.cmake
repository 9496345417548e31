# Tests of checksums, Base64, the text writer, dictionaries, bit messages, wide strings, UTF-8 and language tables.
# The memory file class is compiled in directly: these tests need nothing else of the file system.
zekt_add_tests(NAME corelib_data_tests LIBS corelib SOURCES
  ${TEST_DIR}/ChecksumTest.cpp
  ${TEST_DIR}/DictTest.cpp
  ${TEST_DIR}/TextUtilitiesTest.cpp
  ${TEST_DIR}/BitMsgTest.cpp
  ${TEST_DIR}/WStrTest.cpp
  ${TEST_DIR}/WFormatTest.cpp
  ${TEST_DIR}/UTF8Test.cpp
  ${TEST_DIR}/LangDictTest.cpp
  ${TEST_DIR}/LibStartupTest.cpp
  ${TEST_DIR}/Base64Test.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)
