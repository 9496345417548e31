# Lexer, binary token streams, command arguments and the precompiler.
list(APPEND CORELIB_SOURCES
  ${CORELIB_DIR}/Token.cpp
  ${CORELIB_DIR}/Lexer.cpp
  ${CORELIB_DIR}/LexerRead.cpp
  ${CORELIB_DIR}/LexerBinary.cpp
  ${CORELIB_DIR}/CmdArgs.cpp
  ${CORELIB_DIR}/Parser.cpp
  ${CORELIB_DIR}/ParserDefines.cpp
  ${CORELIB_DIR}/ParserConditions.cpp
  ${CORELIB_DIR}/ParserRead.cpp
)
