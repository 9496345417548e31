# The sign-in ticket of a connect request and the password behind it.
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
zekt_add_fuzz(NAME fuzz_auth_ticket LIBS zunet network framework platform test_support OpenSSL::Crypto SOURCES
  ${FUZZ_DIR}/FuzzAuthTicket.cpp CORPUS ${FUZZ_SEEDS}/fuzz_auth_ticket)
