# Variable-size matrix decompositions and the symmetric eigen solver against Eigen.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)
zekt_add_bench(NAME bench_matx LIBS corelib Eigen3::Eigen SOURCES
  ${BENCH_DIR}/MatXBench.cpp
)
