# The message channel's cost a message over loopback UDP, beside plain sendto and recvfrom of the same datagrams.
zekt_add_bench(NAME bench_channel LIBS network framework platform SOURCES
  ${BENCH_DIR}/BenchChannel.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)
