// The tool library as a plug-in sees it once its entry point ran: static registration over (later
// refusals throw) and the class tree numbered.
#pragma once

#include <gtest/gtest.h>

#include "tools/common/Class.h"

inline void EndToolRegistration() {
  static const std::string failure = zuUtility::zuTypeRegistry::Global().EndStaticRegistration();
  ASSERT_EQ(failure, "");
  zuUtility::zuClass::InitTypeTree();
}
