# Collision models: their data and storage, the manager's registry, query threads and translations.
zekt_add_tests(NAME collision_tests LIBS collision decls framework platform SOURCES
  ${TEST_DIR}/CollisionModelTest.cpp
  ${TEST_DIR}/CollisionModelManagerTest.cpp
  ${TEST_DIR}/CollisionThreadsTest.cpp
  ${TEST_DIR}/CollisionTranslationTest.cpp
  ${TEST_DIR}/CollisionSweepTest.cpp
  ${TEST_DIR}/CollisionPackingTest.cpp
  ${TEST_DIR}/CollisionContentsTest.cpp
  ${TEST_DIR}/CollisionContentsNamesTest.cpp
  ${TEST_DIR}/CollisionNodeTreeTest.cpp
  ${TEST_DIR}/CollisionReferenceTest.cpp
  ${TEST_DIR}/CollisionRotationTest.cpp
  ${TEST_DIR}/CollisionDebugTest.cpp
  ${TEST_DIR}/CollisionBuildTest.cpp
  ${TEST_DIR}/CollisionFileTest.cpp
  ${TEST_DIR}/CollisionConvertTest.cpp
  ${TEST_DIR}/CollisionSplitTest.cpp
  ${TEST_DIR}/CollisionRoomTest.cpp
)
if(TARGET collision_tests)
  target_compile_definitions(collision_tests PRIVATE ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
endif()
# Navigation files: settings, both file forms and their damaged variants, queries, traces and walks.
zekt_add_tests(NAME navigation_tests LIBS collision decls framework platform SOURCES
  ${TEST_DIR}/AASSettingsTest.cpp
  ${TEST_DIR}/AASFileTest.cpp
  ${TEST_DIR}/AASQueriesTest.cpp
)
