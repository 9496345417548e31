# The collision file readers (text and binary) over arbitrary bytes, each model that loads then
# swept; the seeds are mkcm's files of the sample map cm_room, written at test time.
set(_collision_seeds ${CMAKE_BINARY_DIR}/fuzz_seeds/fuzz_collision_file)
zekt_add_fuzz(NAME fuzz_collision_file LIBS collision decls framework platform test_support
  SOURCES ${FUZZ_DIR}/FuzzCollisionFile.cpp CORPUS ${_collision_seeds})
if(NOT ZEKT_FUZZ)
  add_test(NAME fuzz_collision_file.seeds COMMAND bash -c
    "set -e; d=$(mktemp -d); mkdir -p \"$0\" \"$d/maps\"; cp \"$1\" \"$d/maps/\"; \"$2\" \"$d\" maps/cm_room; \
     { printf '\\\\000'; cat \"$d/maps/cm_room.cm\"; } > \"$0/text\"; { printf '\\\\001'; cat \"$d/maps/cm_room.cmb\"; } > \"$0/binary\"; rm -rf \"$d\""
    ${_collision_seeds} ${CMAKE_SOURCE_DIR}/samplegame/data/maps/cm_room.world $<TARGET_FILE:mkcm>)
  set_tests_properties(fuzz_collision_file.seeds PROPERTIES FIXTURES_SETUP collision_seeds)
  set_tests_properties(fuzz_collision_file.corpus PROPERTIES FIXTURES_REQUIRED collision_seeds)
endif()
