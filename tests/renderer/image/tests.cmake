# Tests of the images: file readers and writers, pixel operations, the texture object on the
# off-screen Mesa context, the manager, background and level loads, commands and converters.
zekt_add_tests(NAME renderer_image_tests LIBS renderer filesystem framework platform test_gl_support SOURCES
  ${TEST_DIR}/ImageFilesTest.cpp
  ${TEST_DIR}/ImageProcessTest.cpp
  ${TEST_DIR}/ImageProgramTest.cpp
  ${TEST_DIR}/ImageFiltersTest.cpp
  ${TEST_DIR}/ImageTextureTest.cpp
  ${TEST_DIR}/ImageManagerTest.cpp
  ${TEST_DIR}/ImageCommandsTest.cpp
  ${TEST_DIR}/ImageExtrasTest.cpp
)
