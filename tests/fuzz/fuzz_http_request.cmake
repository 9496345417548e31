# The built-in download server's request reader.
zekt_add_fuzz(NAME fuzz_http_request LIBS network framework platform SOURCES
  ${FUZZ_DIR}/FuzzHttpRequest.cpp CORPUS ${FUZZ_SEEDS}/fuzz_http_request)
