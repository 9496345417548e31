// What the surface tree's declaration parsers share: the manager hands each its text with the head
// (type and name) in front of the opening brace.
#pragma once

#include "corelib/parse/Lexer.h"

namespace zuSurfaceTree {

// Reads up to and including the declaration's "{"; a text without one is a lexer error.
inline bool SkipDeclarationHead(kyLexer& src) {
  if (src.SkipUntilString("{")) {
    return true;
  }
  src.Error("couldn't find expected '{'");
  return false;
}

}  // namespace zuSurfaceTree
