// The library frame forwards printing, warnings and errors to the host's common interface.
#include <gtest/gtest.h>

#include <string>

#include "corelib/Lib.h"
#include "tests/support/TestDoubles.h"

TEST(Lib, ErrorRaisesException) {
  EXPECT_THROW(kyLib::Error("bad %d", 3), kyException);
  ASSERT_EQ(kyTestEnv::common.errors.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.errors[0], "bad 3");
}
