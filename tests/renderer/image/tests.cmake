# Tests of the images: file readers and writers, pixel operations, the texture object and the manager.
zekt_add_tests(NAME renderer_image_tests LIBS renderer filesystem framework SOURCES
  ${TEST_DIR}/ImageFilesTest.cpp
  ${TEST_DIR}/ImageProcessTest.cpp
)
