# Tests of the geometry library's volumes and triangle surfaces.
zekt_add_tests(NAME corelib_geometry_tests LIBS corelib SOURCES
  ${TEST_DIR}/BoundsTest.cpp
  ${TEST_DIR}/BoxTest.cpp
  ${TEST_DIR}/SphereTest.cpp
  ${TEST_DIR}/FrustumTest.cpp
  ${TEST_DIR}/FrustumBoundsTest.cpp
  ${TEST_DIR}/SurfaceTest.cpp
  ${TEST_DIR}/SurfaceSplitTest.cpp
)
# Tests of trace models and the triangle hashes; the file form reads through the file classes.
zekt_add_tests(NAME corelib_trace_tests LIBS corelib SOURCES
  ${TEST_DIR}/TraceModelTest.cpp
  ${TEST_DIR}/TriangleHashTest.cpp
  ${TEST_DIR}/GeometryConsistencyTest.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)
# Tests of windings, clipping, curves and the patch, polytope and swept spline surfaces.
zekt_add_tests(NAME corelib_geometry2_tests LIBS corelib SOURCES
  ${TEST_DIR}/WindingTest.cpp
  ${TEST_DIR}/WindingHullTest.cpp
  ${TEST_DIR}/Winding2DTest.cpp
  ${TEST_DIR}/SurfacePolytopeTest.cpp
  ${TEST_DIR}/CurveTest.cpp
  ${TEST_DIR}/SurfacePatchTest.cpp
  ${TEST_DIR}/SurfaceSweptSplineTest.cpp
)
