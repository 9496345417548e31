# Particle effects: the manager's rate limiter, pause, trace models, variables and commands.
zekt_add_tests(NAME effects_tests LIBS effects decls framework platform SOURCES
  ${TEST_DIR}/BSEManagerTest.cpp
)
