# The server-information body of info and status replies, as a scanning client reads it.
zekt_add_fuzz(NAME fuzz_server_info LIBS zunet network framework platform test_support SOURCES
  ${FUZZ_DIR}/FuzzServerInfo.cpp CORPUS ${FUZZ_SEEDS}/fuzz_server_info)
