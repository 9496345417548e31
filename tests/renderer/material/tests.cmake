# Materials: the object, the stage render-state word, expressions and the declaration text they are
# read from.
zekt_add_tests(NAME renderer_material_tests LIBS renderer framework platform SOURCES
  ${TEST_DIR}/MaterialExpressionTest.cpp
  ${TEST_DIR}/MaterialStageTest.cpp
  ${TEST_DIR}/MaterialTest.cpp
)
# The shipped sample-game materials some tests parse.
target_compile_definitions(renderer_material_tests PRIVATE ZEKT_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
