# Library frame, heap, allocators, locks and threads.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Lib.cpp
  ${CORELIB_DIR}/Heap.cpp
  ${CORELIB_DIR}/SysPosix.cpp
  ${CORELIB_DIR}/Thread.cpp
)
