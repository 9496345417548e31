# The front end's hot paths: frame-memory allocation beside malloc and free and a monotonic buffer,
# the draw-surface sort beside std::sort, and a trace against a surface's triangles beside a plain
# ray-triangle test over every triangle.
zekt_add_bench(NAME bench_frontend LIBS renderer framework platform SOURCES ${BENCH_DIR}/FrontEndBench.cpp)
