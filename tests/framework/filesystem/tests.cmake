# The file classes, compiled in without the rest of the file system; the plain-file file system
# links the file-system library.
zekt_add_tests(NAME filesystem_tests LIBS corelib SOURCES
  ${TEST_DIR}/FileTest.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)
if(TARGET filesystem)
  zekt_add_tests(NAME filesystem_local_tests LIBS filesystem framework platform SOURCES
    ${TEST_DIR}/FileSystemLocalTest.cpp
    ${TEST_DIR}/BackgroundReadTest.cpp
    ${TEST_DIR}/BackgroundDownloadTest.cpp
    ${TEST_DIR}/AddonPackTest.cpp
    ${TEST_DIR}/PureListTest.cpp
    ${TEST_DIR}/FileSystemCommandsTest.cpp
  )
endif()
# Packs and in-pack files; test packs are written with minizip's zip writer and the zip command,
# and large ones are checked with libzip.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
zekt_add_tests(NAME filesystem_pack_tests LIBS filesystem_packs PkgConfig::LIBZIP SOURCES
  ${TEST_DIR}/PackTest.cpp
  ${CMAKE_SOURCE_DIR}/framework/filesystem/File.cpp
)
