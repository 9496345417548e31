# Tests of the 2D drawing: the command buffer, the device context, fonts, glyphs and text layout.
zekt_add_tests(NAME renderer_gui_tests LIBS renderer framework SOURCES
  ${TEST_DIR}/DeviceContextTest.cpp
  ${TEST_DIR}/FontManagerTest.cpp
  ${TEST_DIR}/GlyphCacheTest.cpp
  ${TEST_DIR}/GuiModelTest.cpp
  ${TEST_DIR}/TextLayoutTest.cpp
)
