# Tests of the front end's own memory and geometry: frame memory, culling and fades, render matrices, the deforms, traces
# against a surface's triangles and the closed surface of a convex volume.
zekt_add_tests(NAME renderer_frontend_tests LIBS renderer framework platform SOURCES
  ${TEST_DIR}/ClipPolytopeTest.cpp
  ${TEST_DIR}/CullingTest.cpp
  ${TEST_DIR}/DeformTest.cpp
  ${TEST_DIR}/DrawSurfacesTest.cpp
  ${TEST_DIR}/FrameMemoryTest.cpp
  ${TEST_DIR}/LocalTraceTest.cpp
  ${TEST_DIR}/MainViewTest.cpp
  ${TEST_DIR}/ReflectionBoundsTest.cpp
  ${TEST_DIR}/PolytopeSurfaceTest.cpp
  ${TEST_DIR}/RenderMatrixTest.cpp
  ${TEST_DIR}/ScreenRectTest.cpp
  ${TEST_DIR}/ShadowViewsTest.cpp
  ${TEST_DIR}/ShadowVolumeTest.cpp
  ${TEST_DIR}/SurfaceTypeMapTest.cpp
  ${TEST_DIR}/ViewEntityTest.cpp
  ${TEST_DIR}/ViewLightsTest.cpp
)
# Deformed surfaces drawn through the back end's passes on the off-screen GL context.
zekt_add_tests(NAME renderer_frontend_gl_tests LIBS renderer framework platform test_gl_support SOURCES
  ${TEST_DIR}/DeformPixelsTest.cpp
  ${TEST_DIR}/MD5PixelsTest.cpp
)
if(TARGET renderer_frontend_gl_tests)
  add_dependencies(renderer_frontend_gl_tests cgkit)
  target_compile_definitions(renderer_frontend_gl_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
