# Triangle surfaces: pools, silhouette data, tangents, finishing, copies.
zekt_add_tests(NAME renderer_trisurf_tests LIBS renderer framework platform SOURCES
  ${TEST_DIR}/TriSurfCleanupTest.cpp
  ${TEST_DIR}/TriSurfCopyTest.cpp
  ${TEST_DIR}/TriSurfQuadTreeTest.cpp
  ${TEST_DIR}/TriSurfSilhouetteTest.cpp
  ${TEST_DIR}/TriSurfTangentsTest.cpp
  ${TEST_DIR}/TriSurfTexAxesTest.cpp
  ${TEST_DIR}/TriSurfaceTest.cpp
)
