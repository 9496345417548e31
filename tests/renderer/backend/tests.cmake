# Tests of the back end's stand-ins: the crop stack.
zekt_add_tests(NAME renderer_backend_tests LIBS renderer framework SOURCES
  ${TEST_DIR}/RenderSystemBackendTest.cpp
)
