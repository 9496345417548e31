# Pack folder listings (files of one folder, a tree of subfolders) at three sizes, beside one walk
# over the same names.
zekt_add_bench(NAME bench_listings LIBS framework platform SOURCES ${BENCH_DIR}/BenchListings.cpp)
