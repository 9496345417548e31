# Mip maps, resizing, the named resampling filters and convolution beside OpenCV and stb_image_resize.
find_package(PkgConfig REQUIRED)
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
find_path(OPENCV_INCLUDE_DIR opencv2/imgproc.hpp PATH_SUFFIXES opencv4 REQUIRED)
find_library(OPENCV_CORE_LIBRARY opencv_core REQUIRED)
find_library(OPENCV_IMGPROC_LIBRARY opencv_imgproc REQUIRED)
zekt_add_bench(NAME bench_image_processing LIBS renderer framework platform PkgConfig::STB ${OPENCV_IMGPROC_LIBRARY}
  ${OPENCV_CORE_LIBRARY} SOURCES
  ${BENCH_DIR}/BenchImageProcessing.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)
if(TARGET bench_image_processing)
  target_include_directories(bench_image_processing SYSTEM PRIVATE ${OPENCV_INCLUDE_DIR})
endif()
