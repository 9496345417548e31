# Geometry library: trace models, triangle hashes and swept surfaces.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/TraceModel.cpp
  ${CORELIB_DIR}/TraceModel_Shapes.cpp
  ${CORELIB_DIR}/Surface_Traceable.cpp
  ${CORELIB_DIR}/TriHash.cpp
  ${CORELIB_DIR}/Surface_SweptSpline.cpp
)
