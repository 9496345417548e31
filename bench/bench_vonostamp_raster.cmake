# The stamp rasterizer on Mesa: 200 stamps at 2048² beside the reference form's full-target quads.
zekt_add_bench(NAME bench_vonostamp_raster LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> toolcommon toolhost renderer
  framework platform OpenGL::EGL OpenGL::OpenGL
  SOURCES ${BENCH_DIR}/BenchStampRaster.cpp ${CMAKE_SOURCE_DIR}/tests/support/GLTestContext.cpp)
if(TARGET bench_vonostamp_raster)
  target_compile_definitions(bench_vonostamp_raster PRIVATE ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
