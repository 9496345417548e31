# Orientation types: fixed-size matrices, Euler angles, quaternions, rotations, planes, Pluecker lines, joint transforms.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Matrix.cpp
  ${CORELIB_DIR}/MatrixLarge.cpp
  ${CORELIB_DIR}/Angles.cpp
  ${CORELIB_DIR}/Quat.cpp
  ${CORELIB_DIR}/Rotation.cpp
  ${CORELIB_DIR}/Plane.cpp
  ${CORELIB_DIR}/Pluecker.cpp
  ${CORELIB_DIR}/JointTransform.cpp
)
