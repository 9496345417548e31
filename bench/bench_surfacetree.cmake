# The surface-tree library: windowed Targa page-ins against whole-row reading, and the image cache
# against linear list scans.
zekt_add_bench(NAME bench_surfacetree LIBS $<LINK_LIBRARY:WHOLE_ARCHIVE,surfacetree> toolcommon framework platform
  SOURCES ${BENCH_DIR}/BenchSurfaceTree.cpp)
