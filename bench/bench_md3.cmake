# Vertex-animated and liquid models: MD3 instantiation beside an Eigen blend of the same frames, and
# a liquid tick beside an Eigen box filter of the same grid.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
zekt_add_bench(NAME bench_md3 LIBS renderer framework platform Eigen3::Eigen SOURCES ${BENCH_DIR}/BenchMD3.cpp)
