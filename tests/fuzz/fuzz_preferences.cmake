# A tool's preferences file ("tool.prefs") over arbitrary bytes.
zekt_add_fuzz(NAME fuzz_preferences LIBS corelib test_support SOURCES ${FUZZ_DIR}/FuzzPreferences.cpp
  ${CMAKE_SOURCE_DIR}/tools/edkit/PreferenceFile.cpp
  CORPUS ${CMAKE_SOURCE_DIR}/tests/data/fuzz/fuzz_preferences)
