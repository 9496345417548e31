# Registered record pools and their registry.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/PoolAllocator.cpp
)
