# The stream compressors, compiled into the framework library.
set(COMPRESSOR_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Compressor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Compressor_Arithmetic.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Compressor_FixedHuffman.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Compressor_Huffman.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Compressor_LZSS.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Compressor_LZW.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Compressor_RunLength.cpp
)
