# Math library: scalar math, random numbers, vectors.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Math.cpp
  ${CORELIB_DIR}/Random.cpp
  ${CORELIB_DIR}/Vector.cpp
  ${CORELIB_DIR}/VectorConvert.cpp
)
