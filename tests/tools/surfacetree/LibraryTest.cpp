// The surface-tree library's start-up: the maximum image size it accepts.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/surfacetree/SurfaceTreeEnv.h"

namespace {

class SurfaceTreeLibraryTest : public SurfaceTreeTest {
protected:
  void SetUp() override { StartLibrary({{"vonogen/blends/none.blend", "\n"}}); }
};

}  // namespace

TEST_F(SurfaceTreeLibraryTest, TheMaximumImageSizeIs2048Or4096) {
  const struct {
    int value;
    int size;
    bool warns;
  } cases[] = {{2048, 2048, false}, {4096, 4096, false}, {1000, 2048, true}, {8192, 2048, true}, {0, 2048, true}};
  for (const auto& c : cases) {
    library.Shutdown();
    recording->Clear();
    st_maxImageSize.SetInteger(c.value);
    library.Init(false);
    EXPECT_EQ(library.GetMaxImageSize(), c.size) << c.value;
    const std::string warnings = recording->TakeWarnings();
    EXPECT_EQ(warnings.find("st_maxImageSize must be 2048 or 4096") != std::string::npos, c.warns)
        << c.value << ": " << warnings;
  }
  st_maxImageSize.SetInteger(2048);
}
