# Skinned models: CPU skinning through the SIMD processor beside an Eigen 3x4 loop, and loading a
# model from its binary cache beside its text.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
zekt_add_bench(NAME bench_md5 LIBS renderer framework platform Eigen3::Eigen SOURCES ${BENCH_DIR}/BenchMD5.cpp)
