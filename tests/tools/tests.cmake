# Programs the tests run beside zekt: udpfault, the UDP fault proxy (also usable by hand), and
# mkvono, the writer of terrain texture test files (its writer also linked into the tests).
add_executable(udpfault ${TEST_DIR}/udpfault.cpp)

add_library(vono_writer STATIC ${TEST_DIR}/VonoWriter.cpp)
target_link_libraries(vono_writer PUBLIC terraintexture corelib)
add_executable(mkvono ${TEST_DIR}/mkvono.cpp ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp)
target_link_libraries(mkvono PRIVATE vono_writer Threads::Threads)

# mkcm, the writer of a map's collision files from its source (run when the sample pack is made).
add_executable(mkcm ${TEST_DIR}/mkcm.cpp ${CMAKE_SOURCE_DIR}/tests/support/TestDoubles.cpp)
target_link_libraries(mkcm PRIVATE collision decls framework platform Threads::Threads)
# The sample pack is made with the collision files mkcm writes.
add_dependencies(samplegame mkcm)
