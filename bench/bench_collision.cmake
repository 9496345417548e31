# Collision translations, position tests, contacts and contents over one triangle soup against Bullet's
# ray tests, convex sweeps and contact tests, and collision files loaded, maps compiled and the sample
# map swept against Bullet's tree builds and sweeps (a benchmark reference only: the engine does not
# link Bullet).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET IMPORTED_TARGET bullet)
if(BULLET_FOUND)
  zekt_add_bench(NAME bench_collision LIBS collision decls framework platform PkgConfig::BULLET SOURCES
    ${BENCH_DIR}/BenchCollision.cpp
    ${BENCH_DIR}/BenchCollisionRefs.cpp
    ${BENCH_DIR}/BenchCollisionFiles.cpp
  )
  target_compile_definitions(bench_collision PRIVATE ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
