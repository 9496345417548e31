# Tests of the online services: the server-information body, sign-in tickets, users and profiles.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
zekt_add_tests(NAME zunet_tests LIBS zunet network framework platform OpenSSL::Crypto SOURCES
  ${TEST_DIR}/AuthTicketTest.cpp
  ${TEST_DIR}/ServerInfoTest.cpp
  ${TEST_DIR}/NetUserTest.cpp
  ${TEST_DIR}/NetTaskTest.cpp
)
