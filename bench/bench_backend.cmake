# The back end: a view's passes over 10 000 surfaces in runs of one material beside a new material
# every surface, through a GL table of counting no-ops; frame-temporary vertex-cache blocks beside
# memcpy. Runs on the off-screen EGL context.
zekt_add_bench(NAME bench_backend LIBS renderer framework platform OpenGL::EGL OpenGL::OpenGL ${CMAKE_DL_LIBS}
  SOURCES ${BENCH_DIR}/BackEndBench.cpp ${CMAKE_SOURCE_DIR}/tests/support/GLTestContext.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)
if(TARGET bench_backend)
  add_dependencies(bench_backend cgkit)
  target_compile_definitions(bench_backend PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
