# Tests of the front end's own memory and geometry: frame memory, traces against a surface's
# triangles and the closed surface of a convex volume.
zekt_add_tests(NAME renderer_frontend_tests LIBS renderer framework platform SOURCES
  ${TEST_DIR}/FrameMemoryTest.cpp
  ${TEST_DIR}/RenderMatrixTest.cpp
)
