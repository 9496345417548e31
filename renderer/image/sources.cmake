# Images: file readers, pixel operations, image programs, the texture object and the image manager.
target_sources(renderer PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/files/CubeImages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/files/ImageLoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manager/BuiltinImages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manager/ImageCVars.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manager/ImageCommands.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manager/ImageLoads.cpp
  ${CMAKE_CURRENT_LIST_DIR}/manager/ImageManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process/ImageProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process/NormalMapProcess.cpp
  ${CMAKE_CURRENT_LIST_DIR}/process/VirtualTexture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/program/ImageProgram.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture/Image.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture/ImageCopy.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture/ImageDDS.cpp
  ${CMAKE_CURRENT_LIST_DIR}/texture/ImageFormats.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tools/ImageConverters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../backend/GLState.cpp
)
# The converters and list exports check their names with the file system's safe-path rule.
target_link_libraries(renderer PUBLIC filesystem_packs)
