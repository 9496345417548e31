# Wide strings with their own formatter and shared allocator, UTF-8 text, the wide lexer and language
# tables.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/WStr.cpp
  ${CORELIB_DIR}/WFormat.cpp
  ${CORELIB_DIR}/UTF8.cpp
  ${CORELIB_DIR}/UTF8File.cpp
  ${CORELIB_DIR}/WLexer.cpp
  ${CORELIB_DIR}/LangDict.cpp
)
