# Tests of multiplayer networking: the message channel through an in-memory pipe, the network front.
zekt_add_tests(NAME network_tests LIBS network framework platform SOURCES
  ${TEST_DIR}/MsgChannelTest.cpp
  ${TEST_DIR}/NetworkFrontTest.cpp
  ${TEST_DIR}/AsyncServerTest.cpp
  ${TEST_DIR}/NetworkFrameTest.cpp
  ${TEST_DIR}/ServerRecordsTest.cpp
  ${TEST_DIR}/ServerFrameTest.cpp
  ${TEST_DIR}/ServerClientsTest.cpp
  ${TEST_DIR}/ClientMessagesTest.cpp
  ${TEST_DIR}/NetworkSystemTest.cpp
  ${TEST_DIR}/ClientFrameTest.cpp
  ${TEST_DIR}/SpeexStreamTest.cpp
  ${TEST_DIR}/VoIPManagerTest.cpp
  ${TEST_DIR}/ServerVoiceTest.cpp
  ${TEST_DIR}/RemoteConsoleTest.cpp
  ${TEST_DIR}/ListenServerTest.cpp
  ${TEST_DIR}/DownloadServerTest.cpp
  ${TEST_DIR}/ServerPureTest.cpp
  ${TEST_DIR}/ClientDownloadsTest.cpp
  ${TEST_DIR}/PackDownloadTest.cpp
  ${TEST_DIR}/DemoFilesTest.cpp
)

# A dedicated server, a client and the fault proxy run as processes on 127.0.0.1 with free ports.
zekt_add_tests(NAME network_program_tests LIBS network framework platform SOURCES ${TEST_DIR}/ServerProcessTest.cpp
  ${TEST_DIR}/ClientProcessTest.cpp ${TEST_DIR}/ClientPlayTest.cpp ${TEST_DIR}/HostileClientTest.cpp
  ${TEST_DIR}/SnapshotSpreadTest.cpp ${TEST_DIR}/ServerAdminProcessTest.cpp
  ${TEST_DIR}/VoiceProcessTest.cpp ${TEST_DIR}/NetDemoProcessTest.cpp
  ${TEST_DIR}/NetDemoSeekProcessTest.cpp ${TEST_DIR}/PureJoinProcessTest.cpp)
# Render demos draw: a client that draws plays a demo on a virtual X server of its own.
zekt_add_tests(NAME network_render_demo_tests XVFB LIBS network framework platform SOURCES
  ${TEST_DIR}/NetDemoRenderTest.cpp)
if(TARGET network_render_demo_tests)
  add_dependencies(network_render_demo_tests zekt samplegame udpfault cgkit)
  target_compile_definitions(network_render_demo_tests PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
# The update check's own update server listens on 127.0.0.2:27733, a default server port too.
zekt_add_tests(NAME network_update_tests LIBS network framework platform OpenSSL::Crypto RESOURCE_LOCK zekt_default_ports
  SOURCES ${TEST_DIR}/UpdateCheckTest.cpp)
# The server's default port numbers: one lock with every test that starts a server without net_port.
zekt_add_tests(NAME network_port_tests LIBS corelib RESOURCE_LOCK zekt_default_ports SOURCES
  ${TEST_DIR}/ServerPortTest.cpp)
foreach(_t network_program_tests network_port_tests)
  if(TARGET ${_t})
    add_dependencies(${_t} zekt samplegame udpfault)
    if(TARGET fuzz_netdemo)
      add_dependencies(${_t} fuzz_netdemo)  # the demo tests run it over what they record
    endif()
    target_compile_definitions(${_t} PRIVATE ZEKT_BIN_DIR="${CMAKE_BINARY_DIR}/bin" ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  endif()
endforeach()
