# Locks, wake-up signals and threads over the POSIX thread layer.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/SysPosix.cpp
  ${CORELIB_DIR}/Thread.cpp
)
