# Tests of network addresses, the UDP port, TCP connections and poll sets; loopback only.
zekt_add_tests(NAME platform_net_tests LIBS platform framework SOURCES
  ${TEST_DIR}/NetAdrTest.cpp
  ${TEST_DIR}/PortTest.cpp
  ${TEST_DIR}/TCPTest.cpp
)
