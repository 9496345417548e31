# Images: file readers, pixel operations, image programs, the texture object and the image manager.
target_sources(renderer PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/files/CubeImages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/ImageLoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manager/ImageCVars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process/ImageProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program/ImageProgram.cpp
)
