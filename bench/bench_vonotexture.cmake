# The streamed terrain texture's tile pipeline beside libjpeg-turbo, stb_dxt, stb_image_resize and
# libsquish (as the decoder that measures DXT quality), and its record reads beside a pread loop.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
find_library(SQUISH_LIBRARY squish REQUIRED)
zekt_add_bench(NAME bench_vonotexture LIBS terraintexture PkgConfig::TURBOJPEG ${SQUISH_LIBRARY} SOURCES
  ${BENCH_DIR}/BenchVonoTexture.cpp
  ${CMAKE_SOURCE_DIR}/tests/tools/VonoWriter.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)
