# Checksums against zlib and OpenSSL, dictionaries against std::unordered_map, bit-message throughput.
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
zekt_add_bench(NAME bench_data LIBS corelib ZLIB::ZLIB OpenSSL::Crypto SOURCES
  ${BENCH_DIR}/BenchData.cpp
  ${BENCH_DIR}/BenchDataRefs.cpp
)
