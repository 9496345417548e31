# The declaration types' parsers (tables, skins, entity definitions, articulated figures and their
# writer, stuff types, decals, surface types, imposters, imposter generators, model exports,
# surface-type maps, atmospheres and ambient cube maps with their writers, the sheet editor's
# preferences string maps).
zekt_add_fuzz(NAME fuzz_decltypes LIBS decls framework platform test_support SOURCES ${FUZZ_DIR}/FuzzDeclTypes.cpp
  ${CMAKE_SOURCE_DIR}/tools/sheetkit/DeclStringMap.cpp
  CORPUS ${FUZZ_SEEDS}/fuzz_decltypes)
