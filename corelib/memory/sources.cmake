# The heap, the list-node pool and the registered record pools.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Heap.cpp
  ${CORELIB_DIR}/ListNodePool.cpp
  ${CORELIB_DIR}/PoolAllocator.cpp
)
