# The stamp editor's tile decoder (group "vonostamp") beside libjpeg-turbo and the engine's decoder,
# and its 128-bit transform beside the generic one.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
zekt_add_bench(NAME bench_vonostamp_decoder LIBS vonostamp PkgConfig::TURBOJPEG SOURCES
  ${BENCH_DIR}/BenchVonoStampDecoder.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)
