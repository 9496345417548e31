# Particle effects: the manager, effect declarations with their segment and particle templates,
# envelopes and spawn domains, the game object's services, and running effects.
zekt_add_tests(NAME effects_tests LIBS effects decls framework platform renderer SOURCES
  ${TEST_DIR}/BSEManagerTest.cpp
  ${TEST_DIR}/DeclEffectTest.cpp
  ${TEST_DIR}/EffectWorldTest.cpp
  ${TEST_DIR}/RunningEffectTest.cpp
  ${TEST_DIR}/SpawnDomainTest.cpp
)
target_compile_definitions(effects_tests PRIVATE ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
