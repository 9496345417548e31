# Tests of the stamp editor's library: the tile decoder and its inverse transform on all three
# paths, against the terrain texture's own encoder and decoder.
zekt_add_tests(NAME tools_vonostamp_tests LIBS vonostamp SOURCES
  ${TEST_DIR}/DCTTileCodecTest.cpp
  ${TEST_DIR}/InverseDCTTest.cpp
)
# The in-view editing: its geometry over the renderer's static models, and the editing state
# through the headless host's scripted game view, drawn on the off-screen context.
if(TARGET toolhost)
  zekt_add_tests(NAME tools_stampedit_tests XVFB LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> vonostamp toolhost
    renderer framework platform test_gl_support vono_writer SOURCES
    ${TEST_DIR}/EditMeshTest.cpp
    ${TEST_DIR}/StampEditTest.cpp
  )
  target_compile_definitions(tools_stampedit_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# The stamp editor's windows by read-back of the surfaces the headless host gives them.
if(TARGET toolhost)
  zekt_add_tests(NAME tools_vonostamp_window_tests LIBS vonostampwindows $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree>
    toolcommon toolhost renderer framework platform test_gl_support SOURCES
    ${TEST_DIR}/StampBrowserTest.cpp
    ${TEST_DIR}/TextureBrowserTest.cpp
  )
  target_compile_definitions(tools_vonostamp_window_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endif()

# The terrain texture extractor on files of the test writer, its uploads read back on the
# off-screen GL context.
zekt_add_tests(NAME tools_vonostamp_extractor_tests LIBS vonostamp renderer framework platform test_gl_support
  vono_writer LABELS xvfb SOURCES
  ${TEST_DIR}/VonoTextureExtractorTest.cpp
)
target_compile_definitions(tools_vonostamp_extractor_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")

# The stamp editor plug-in in the headless host: its start and stop, and its main frame over the
# sample map with a terrain texture mkvono writes.
if(TARGET toolhost)
  zekt_add_tests(NAME tools_vonostamp_tool_tests LIBS toolhost test_gl_support platform SOURCES
    ${TEST_DIR}/VonoStampToolTest.cpp)
  add_dependencies(tools_vonostamp_tool_tests vonostamp_plugin mkvono mkcm cgkit_base)
  target_compile_definitions(tools_vonostamp_tool_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()

# A stamp from the editor in zekt-toolhost through the compiler and mkvono to zekt's screenshot on
# the virtual X server.
if(TARGET toolhost)
  zekt_add_tests(NAME tools_vonostamp_e2e_tests XVFB LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> toolcommon
    renderer framework platform SOURCES ${TEST_DIR}/VonoStampEndToEndTest.cpp)
  add_dependencies(tools_vonostamp_e2e_tests zekt zekt-toolhost samplegame vonostamp_plugin vonogen mkvono mkcm
    cgkit cgkit_base)
  target_compile_definitions(tools_vonostamp_e2e_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
