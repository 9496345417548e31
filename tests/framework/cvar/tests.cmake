# Tests of commands, cvars, configuration files, language and machine spec.
zekt_add_tests(NAME framework_cvar_tests LIBS framework platform SOURCES
  ${TEST_DIR}/CommandBufferTest.cpp
  ${TEST_DIR}/CVarCommandsTest.cpp
  ${TEST_DIR}/ConfigFilesTest.cpp
  ${TEST_DIR}/LocalizationTest.cpp
)

# Its dedicated servers open the default port numbers.
zekt_add_tests(NAME framework_config_program_tests LIBS corelib RESOURCE_LOCK zekt_default_ports SOURCES
  ${TEST_DIR}/ConfigProgramTest.cpp
)
if(TARGET framework_config_program_tests)
  add_dependencies(framework_config_program_tests zekt samplegame)
  target_compile_definitions(framework_config_program_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endif()
