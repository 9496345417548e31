# Winding clipping and frustum culling against plain loops; the triangle bin hash against Bullet and Embree
# (benchmark references only: the engine links neither).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BULLET IMPORTED_TARGET bullet)
find_package(embree 3 QUIET)
if(BULLET_FOUND AND embree_FOUND)
  zekt_add_bench(NAME bench_geometry LIBS corelib PkgConfig::BULLET embree SOURCES
    ${BENCH_DIR}/BenchGeometry.cpp
    ${BENCH_DIR}/BenchGeometryRefs.cpp
  )
endif()
