# Triangle surfaces: pools, silhouette data, tangents, finishing, copies; the render matrices.
zekt_add_tests(NAME trisurf_tests LIBS renderer framework platform SOURCES
  ${TEST_DIR}/RenderMatrixTest.cpp
  ${TEST_DIR}/TriSurfCleanupTest.cpp
  ${TEST_DIR}/TriSurfCopyTest.cpp
  ${TEST_DIR}/TriSurfSilhouetteTest.cpp
  ${TEST_DIR}/TriSurfTangentsTest.cpp
  ${TEST_DIR}/TriSurfaceTest.cpp
)
