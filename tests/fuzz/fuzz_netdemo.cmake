# The network demo files: ".ndm" demos, ".kff" key-frame files and ".jsd" jump starts.
zekt_add_fuzz(NAME fuzz_netdemo LIBS network framework platform test_support SOURCES
  ${FUZZ_DIR}/FuzzNetDemo.cpp CORPUS ${FUZZ_SEEDS}/fuzz_netdemo)
