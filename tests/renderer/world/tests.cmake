# Tests of the render world's definitions: handles, records and the pending pass, a light def's
# derived data and interaction culling; the map geometry readers and loading a map.
zekt_add_tests(NAME renderer_world_tests LIBS renderer framework platform SOURCES
  ${TEST_DIR}/AreaQueryTest.cpp
  ${TEST_DIR}/DebugShapesTest.cpp
  ${TEST_DIR}/EffectDefsTest.cpp
  ${TEST_DIR}/EnvironmentTest.cpp
  ${TEST_DIR}/InteractionCreateTest.cpp
  ${TEST_DIR}/InteractionCullTest.cpp
  ${TEST_DIR}/InteractionTest.cpp
  ${TEST_DIR}/LightDefDataTest.cpp
  ${TEST_DIR}/LightFlowTest.cpp
  ${TEST_DIR}/LightRefsTest.cpp
  ${TEST_DIR}/MapGeometryFileTest.cpp
  ${TEST_DIR}/PortalCullTest.cpp
  ${TEST_DIR}/PortalConnectivityTest.cpp
  ${TEST_DIR}/PortalDisplaysTest.cpp
  ${TEST_DIR}/PortalFlowTest.cpp
  ${TEST_DIR}/PortalHullTest.cpp
  ${TEST_DIR}/RenderDemoDefsTest.cpp
  ${TEST_DIR}/RenderWorldDefsTest.cpp
  ${TEST_DIR}/WorldDecalsTest.cpp
  ${TEST_DIR}/WorldLoadTest.cpp
  ${TEST_DIR}/WorldTracesTest.cpp
)

# The game-interface records as a 32-bit game module sees them (the build itself is 64-bit).
find_program(ZEKT_CLANGXX clang++)
if(ZEKT_CLANGXX)
  foreach(_target i686-linux-gnu armv7-linux-gnueabihf)
    add_test(NAME RenderWorldRecords.Layout.${_target}
      COMMAND ${ZEKT_CLANGXX} -std=c++17 --target=${_target} -nostdinc -nostdinc++ -fsyntax-only
        -I${TEST_DIR}/layout32 -I${CMAKE_SOURCE_DIR} ${TEST_DIR}/layout32/RecordLayout32.cpp)
  endforeach()
endif()
