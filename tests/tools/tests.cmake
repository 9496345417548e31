# Programs the tests run beside zekt: udpfault, the UDP fault proxy (also usable by hand).
add_executable(udpfault ${TEST_DIR}/udpfault.cpp)
