# The render system: an empty frame without a render thread, the mode-2 frame hand-over beside a
# raw two-thread signal ping-pong, the overlap of modes 1 and 2, and command-stream writing beside
# memcpy. Runs on the off-screen EGL context.
zekt_add_bench(NAME bench_render LIBS renderer framework platform OpenGL::EGL OpenGL::OpenGL ${CMAKE_DL_LIBS}
  SOURCES ${BENCH_DIR}/RenderSystemBench.cpp ${CMAKE_SOURCE_DIR}/tests/support/GLTestContext.cpp
)
if(TARGET bench_render)
  add_dependencies(bench_render cgkit)
  target_compile_definitions(bench_render PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
endif()
