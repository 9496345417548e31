# Triangle surfaces: the record and its pools, silhouette data, tangent space, finishing and the
# bounds tree, index order, copies and merges.
target_sources(renderer PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/TriSurface.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TriSurfCleanup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TriSurfCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TriSurfIndexOrder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TriSurfQuadTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TriSurfSilhouette.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TriSurfTangents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TriSurfTexAxes.cpp
)
