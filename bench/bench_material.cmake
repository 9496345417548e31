# A material's expression program evaluated per surface, beside a plain switch over the same ops
# and muParser's bytecode on the same expressions.
find_library(MUPARSER_LIBRARY muparser REQUIRED)
zekt_add_bench(NAME bench_material LIBS renderer decls framework platform ${MUPARSER_LIBRARY} SOURCES
  ${BENCH_DIR}/BenchMaterialExpressions.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)
# 5000 generated materials parsed, beside the lexer alone on the same text.
zekt_add_bench(NAME bench_material_parse LIBS renderer decls framework platform SOURCES
  ${BENCH_DIR}/BenchMaterialParse.cpp
  ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
)
