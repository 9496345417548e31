# Geometry library: bounds, boxes, spheres, frustums and triangle surfaces.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Bounds.cpp
)
