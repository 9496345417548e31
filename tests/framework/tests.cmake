# Tests of the engine framework: commands, cvars, the common object's start-up, tics and printing.
zekt_add_tests(NAME framework_tests LIBS framework platform SOURCES
  ${TEST_DIR}/CVarSystemTest.cpp
  ${TEST_DIR}/CmdSystemTest.cpp
  ${TEST_DIR}/CommonTest.cpp
  ${TEST_DIR}/ConsoleTest.cpp
  ${TEST_DIR}/EditFieldTest.cpp
  ${TEST_DIR}/FatalErrorTest.cpp
  ${TEST_DIR}/GameInputTest.cpp
  ${TEST_DIR}/game/GameInterfaceSlotsTest.cpp
  ${TEST_DIR}/KeyBindingsTest.cpp
  ${TEST_DIR}/PrintTest.cpp
  ${TEST_DIR}/RenderSideErrorTest.cpp
  ${TEST_DIR}/SessionTest.cpp
  ${TEST_DIR}/GraphManagerTest.cpp
  ${TEST_DIR}/StartupSequenceTest.cpp
  ${TEST_DIR}/StatOverlaysTest.cpp
  ${TEST_DIR}/UsercmdGenTest.cpp
  ${TEST_DIR}/VideoModesTest.cpp
)
if(TARGET framework_tests)
  add_dependencies(framework_tests samplegame)
  target_compile_definitions(framework_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endif()
