# The window, its GL context and the input through SDL on a virtual X server, in the test
# process and as the real program; the parts that need no display run without one.
zekt_add_tests(NAME platform_window_tests XVFB LIBS platform framework SOURCES
  ${TEST_DIR}/ClientCollisionTest.cpp
  ${TEST_DIR}/ClientConsoleTest.cpp
  ${TEST_DIR}/WindowProgramTest.cpp
  ${TEST_DIR}/WindowTest.cpp
)
if(TARGET platform_window_tests)
  add_dependencies(platform_window_tests zekt samplegame mkvono mkcm cgkit)
  target_compile_definitions(platform_window_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  target_link_libraries(platform_window_tests PRIVATE ${SDL_LIB} vono_writer)
endif()

zekt_add_tests(NAME platform_input_tests LIBS platform framework SOURCES
  ${TEST_DIR}/../input/ControllerTest.cpp
  ${TEST_DIR}/../input/InputEventTest.cpp
  ${TEST_DIR}/VideoRamTest.cpp
)
if(TARGET platform_input_tests)
  target_link_libraries(platform_input_tests PRIVATE ${SDL_LIB})
endif()
