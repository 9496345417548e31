# Image file decoding beside stb_image, the TGA encoder beside memcpy, and image look-ups by name.
find_package(PkgConfig REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
zekt_add_bench(NAME bench_images LIBS corelib PkgConfig::STB SOURCES
  ${BENCH_DIR}/BenchImages.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)
# Image look-ups by name in the image manager.
zekt_add_bench(NAME bench_image_names LIBS renderer framework platform SOURCES
  ${BENCH_DIR}/BenchImageNames.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)
