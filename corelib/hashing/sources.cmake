# Cyclic checksums and message digests.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/CRC16.cpp
  ${CORELIB_DIR}/CRC32.cpp
  ${CORELIB_DIR}/CRC8.cpp
  ${CORELIB_DIR}/CRC7.cpp
  ${CORELIB_DIR}/MD4.cpp
  ${CORELIB_DIR}/MD5.cpp
)
