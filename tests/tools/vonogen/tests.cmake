# The compiler's stamp pass: output tiles of a document over a terrain texture the test writer made,
# drawn on the off-screen GL context through the headless host's targets.
if(TARGET toolhost)
  zekt_add_tests(NAME tools_vonogen_tests XVFB
    LIBS vonostamp surfacetree toolcommon toolhost renderer framework
    platform test_gl_support vono_writer
    SOURCES ${TEST_DIR}/VonoGenTest.cpp ${CMAKE_SOURCE_DIR}/tools/vonogen/VonoGen.cpp)
  target_compile_definitions(tools_vonogen_tests PRIVATE ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
