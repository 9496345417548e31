# The texture sheet compile: 200 image windings at 2048² into four outputs, beside the reference
# scan of every winding over every pixel.
zekt_add_bench(NAME bench_sheets LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,sheets> $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree>
  toolcommon renderer framework platform SOURCES ${BENCH_DIR}/BenchSheets.cpp)
