# Tests of multiplayer networking: the message channel through an in-memory pipe, the network front.
zekt_add_tests(NAME network_tests LIBS network framework platform SOURCES
  ${TEST_DIR}/MsgChannelTest.cpp
  ${TEST_DIR}/NetworkFrontTest.cpp
  ${TEST_DIR}/AsyncServerTest.cpp
  ${TEST_DIR}/NetworkFrameTest.cpp
)
