# Tests of commands, cvars, configuration files, language and machine spec.
zekt_add_tests(NAME framework_cvar_tests LIBS framework platform SOURCES
  ${TEST_DIR}/CommandBufferTest.cpp
  ${TEST_DIR}/CVarCommandsTest.cpp
  ${TEST_DIR}/ConfigFilesTest.cpp
)
