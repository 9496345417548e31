# Geometry library: bounds, boxes, spheres, frustums and triangle surfaces.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Bounds.cpp
  ${CORELIB_DIR}/Box.cpp
  ${CORELIB_DIR}/Sphere.cpp
  ${CORELIB_DIR}/Frustum.cpp
  ${CORELIB_DIR}/Frustum_Bounds.cpp
  ${CORELIB_DIR}/Surface_Edges.cpp
  ${CORELIB_DIR}/Surface_Split.cpp
)
