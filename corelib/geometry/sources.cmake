# Geometry library: surfaces and patch surfaces.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Surface.cpp
  ${CORELIB_DIR}/Surface_Patch.cpp
)
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Winding.cpp
  ${CORELIB_DIR}/Winding_Hull.cpp
  ${CORELIB_DIR}/Winding2D.cpp
  ${CORELIB_DIR}/Surface_Polytope.cpp
)
