# Tests of the online services: the server-information body, sign-in tickets, users and profiles.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
zekt_add_tests(NAME zunet_tests LIBS zunet network framework platform OpenSSL::Crypto SOURCES
  ${TEST_DIR}/AuthTicketTest.cpp
  ${TEST_DIR}/ServerInfoTest.cpp
  ${TEST_DIR}/NetUserTest.cpp
  ${TEST_DIR}/NetTaskTest.cpp
  ${TEST_DIR}/DemonWareTest.cpp
  ${TEST_DIR}/LANCompletionTest.cpp
  ${TEST_DIR}/TicketRecordTest.cpp
  ${TEST_DIR}/ClientOnlineTest.cpp
)

# Dedicated servers run as processes: on 127.0.0.1 with a free port, and on 27734 inside a network
# namespace of the test's own (its ports are its own, so no lock is needed).
zekt_add_tests(NAME zunet_program_tests LIBS zunet network framework platform SOURCES
  ${TEST_DIR}/OnlineProgramTest.cpp)
if(TARGET zunet_program_tests)
  add_dependencies(zunet_program_tests zekt samplegame)
  target_compile_definitions(zunet_program_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
