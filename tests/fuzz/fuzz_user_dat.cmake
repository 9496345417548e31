# A user's user.dat under the save path: its name and profile properties.
zekt_add_fuzz(NAME fuzz_user_dat LIBS zunet network framework platform test_support SOURCES
  ${FUZZ_DIR}/FuzzUserDat.cpp CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_user_dat)
