# Address texts as players type them and packets carry them, parsed without name lookups.
zekt_add_fuzz(NAME fuzz_netadr LIBS platform framework test_support SOURCES ${FUZZ_DIR}/FuzzNetAdr.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_netadr)
