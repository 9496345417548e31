// The sheet editor's application and tool in the test program: which messages end an idle time,
// and which preferences object the tool hands out.
#include <string>

#include "corelib/parse/CmdArgs.h"
#include "tests/tools/edkit/EdKitFixture.h"
#include "tools/edkit/Module.h"
#include "tools/sheetkit/AtlasPreferences.h"
#include "tools/sheetkit/AtlasTool.h"

TEST(AtlasApp, MouseNonClientMouseAndTimerMessagesEndNoIdleTime) {
  CAtlasApp app;
  const struct {
    UINT message;
    BOOL idle;
  } cases[] = {
      {WM_MOUSEMOVE, FALSE},    {WM_LBUTTONDOWN, FALSE}, {WM_RBUTTONUP, FALSE}, {WM_MOUSEWHEEL, FALSE},
      {525, FALSE},             {526, TRUE},             {511, TRUE},           {WM_NCMOUSEMOVE, FALSE},
      {169, FALSE},             {170, TRUE},             {159, TRUE},           {WM_TIMER, FALSE},
      {WM_KEYDOWN, TRUE},       {WM_COMMAND, TRUE},      {WM_CLOSE, TRUE},
      // The window library's own test already says no.
      {WM_PAINT, FALSE},        {WM_SYSTIMER, FALSE},
  };
  for (const auto& c : cases) {
    MSG msg{nullptr, c.message, 0, 0, 0, {static_cast<int32_t>(c.message), 1}};
    EXPECT_EQ(app.IsIdleMessage(&msg), c.idle) << c.message;
  }
}

namespace {

// A tool whose base holds a preferences object of another class.
class OtherPreferencesTool : public zuAtlasTool {
public:
  zuUtility::zuSerializable* AcquirePreferencesSource() override { return new zuUtility::zuDictionary; }
};

}  // namespace

TEST_F(EdKitTest, TheToolsPropertiesAreOnlyItsOwnPreferencesObject) {
  zuUtility::zuClass::InitTypeTree();
  OtherPreferencesTool other;
  ASSERT_EQ(other.zuWindowedGameTool::Init(kyCmdArgs(), import), zuGameTool::TOOL_INIT_ACTIVE);
  EXPECT_NE(other.zuWindowedGameTool::GetProperties(), nullptr);
  EXPECT_EQ(other.GetProperties(), nullptr);
  other.zuWindowedGameTool::Shutdown();

  zuAtlasTool own;
  ASSERT_EQ(own.zuWindowedGameTool::Init(kyCmdArgs(), import), zuGameTool::TOOL_INIT_ACTIVE);
  ASSERT_NE(own.GetProperties(), nullptr);
  EXPECT_FALSE(own.GetProperties()->CloseEngineOnExit());
  own.zuWindowedGameTool::Shutdown();
}
