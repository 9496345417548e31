# Tests of windings, clipping and the second share of geometry shapes.
zekt_add_tests(NAME corelib_geometry2_tests LIBS corelib SOURCES
  ${TEST_DIR}/WindingTest.cpp
  ${TEST_DIR}/WindingHullTest.cpp
  ${TEST_DIR}/Winding2DTest.cpp
  ${TEST_DIR}/SurfacePolytopeTest.cpp
  ${TEST_DIR}/CurveTest.cpp
  ${TEST_DIR}/SurfacePatchTest.cpp
  ${TEST_DIR}/SurfaceSweptSplineTest.cpp
)
