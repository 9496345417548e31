# Dictionaries, bit messages, the indented text writer's registry and Base64.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/BitMsg.cpp
  ${CORELIB_DIR}/BitMsgDelta.cpp
  ${CORELIB_DIR}/BitMsgDict.cpp
  ${CORELIB_DIR}/Dict.cpp
  ${CORELIB_DIR}/DictMath.cpp
  ${CORELIB_DIR}/DictFile.cpp
  ${CORELIB_DIR}/DictParse.cpp
  ${CORELIB_DIR}/TextUtilities.cpp
  ${CORELIB_DIR}/Base64.cpp
)
