# The shared test helpers that need a test of their own: the off-screen GL context, and the leak
# check at exit with a loaded library's thread-local block.
add_library(thread_block_library SHARED ${TEST_DIR}/ThreadBlockLibrary.cpp)

zekt_add_tests(NAME support_tests LIBS test_gl_support ${CMAKE_DL_LIBS} SOURCES
  ${TEST_DIR}/GLTestContextTest.cpp
  ${TEST_DIR}/LeakCheckTest.cpp
)
if(TARGET support_tests)
  add_dependencies(support_tests thread_block_library)
  target_compile_definitions(support_tests PRIVATE ZEKT_THREAD_BLOCK_LIBRARY="$<TARGET_FILE:thread_block_library>")
endif()
