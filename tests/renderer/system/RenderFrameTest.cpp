// The frame: back-end commands queued in order and run by the back end, the front end's refusals,
// the frame data's capacity, render worlds and the pointer-handle table.
#include <gtest/gtest.h>

#include "renderer/backend/DrawAtmosphere.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/RenderTestEnv.h"

namespace {

class RenderFrame : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    renderSystemLocal.Init();
    // Fetching the printed text also discards it, so a test that reads it later sees just its own
    // output.
    Printed();
    // The image manager's start-up warns about the dither images this test data lacks.
    kyTestEnv::common.warnings.clear();
  }
  // Runs a call that may raise an error and returns its message: empty if nothing was thrown, "?"
  // if an exception came without a recorded error. Older errors are cleared first so a stale
  // message cannot be returned. The parameter is a plain function pointer, so the lambdas passed
  // in cannot capture anything.
  std::string ErrorOf(void (*call)()) {
    kyTestEnv::common.errors.clear();
    try {
      call();
    } catch (const kyException&) {
      return kyTestEnv::common.errors.empty() ? "?" : kyTestEnv::common.errors.back();
    }
    return "";
  }
};

}  // namespace

TEST_F(RenderFrame, FrameCommandsReachTheBackEndInOrder) {
  renderSystem->BeginFrame(64, 48);
  renderSystem->CropRenderSize(320, 240, true);
  renderSystem->CaptureRenderToImage("_scratch", -1, false);
  renderSystem->UnCrop();
  renderSystem->EndFrame(true);
  // BeginFrame queues 3 and 5, then come the crop (8), the capture (2) and the uncrop (9).
  // EndFrame adds 7 for the GUI and, when asked to swap, 4.
  EXPECT_EQ(ExecutedCodes(), "3 5 8 2 9 7 4 ");
  EXPECT_EQ(window.swaps, 1);
  EXPECT_EQ(renderSystem->GetScreenWidth(), 64);
  EXPECT_EQ(renderSystem->GetScreenHeight(), 48);

  renderSystem->BeginFrame(64, 48);
  renderSystem->EndFrame(false);
  // Without the swap there is no 4, and the window's swap count below stays at 1.
  EXPECT_EQ(ExecutedCodes(), "3 5 7 ");
  EXPECT_EQ(window.swaps, 1);

  // The screenshot tools' size replaces the frame's.
  renderSystemLocal.SetSizeOverride(200, 100);
  renderSystem->BeginFrame(64, 48);
  EXPECT_EQ(renderSystem->GetScreenWidth(), 200);
  renderSystem->EndFrame(false);
  // The render system is a global that outlives this test, so the override must not be left set.
  renderSystemLocal.SetSizeOverride(0, 0);
}

TEST_F(RenderFrame, TheBatchLineCountsShadowsAndTheAtmosphereAndIsClearedAfterPrinting) {
  env.Use(r_showBatchInfo);
  r_showBatchInfo.SetBool(true);
  rbDrawCounters = backEndDrawCounters_t{};
  rbDrawCounters.drawElements = 5;
  rbDrawCounters.drawIndexes = 60;
  rbDrawCounters.drawVertexes = 40;
  rbDrawCounters.shadowElements = 2;
  rbDrawCounters.shadowIndexes = 24;
  rbDrawCounters.shadowVertexes = 16;
  // These three numbers are printed as they stand, unlike the index counts above, which are
  // divided by three.
  rbAtmosphereCounters = atmosphereCounters_t{3, 7, 9};
  Printed();
  renderSystemLocal.PrintFrameStatistics();
  // Each triple is elements, triangles and vertexes. Shadows: 24 / 3 = 8 triangles. Total: 60 / 3
  // = 20. "Other" is the total less the shadows: 5 - 2 = 3 elements, 20 - 8 = 12 triangles and 40
  // - 16 = 24 vertexes. The atmosphere is not subtracted.
  EXPECT_EQ(Printed(),
            "vonos: 0:0:0, shadows: 2:8:16, areas: 0:0:0, lodEnt: 0:0:0, md5 0:0:0, lwo 0:0:0, other: 3:12:24,\n"
            "tot: 5:20:40 of which atmos: 3:7:9\n");
  renderSystemLocal.PrintFrameStatistics();
  const std::string again = Printed();
  EXPECT_NE(again.find("tot: 0:0:0 of which atmos: 0:0:0"), std::string::npos) << again;
}

TEST_F(RenderFrame, TheFramesClearFollowsRClear) {
  // The three-number form is a colour, so "0 0 0" clears to black, whereas a lone "0" does not
  // clear at all. The overdraw display forces white whatever r_clear says.
  struct Case {
    const char* clear;
    int showOverDraw;
    unsigned char rgb[3];
  } cases[] = {
      {"1", 0, {102, 0, 64}},   {"0 0 0", 0, {0, 0, 0}},     {"2", 0, {0, 0, 0}},
      {"1", 1, {255, 255, 255}}, {"0 0 1", 0, {0, 0, 255}}, {"0", 0, {10, 200, 30}},  // left as it was
  };
  for (const Case& c : cases) {
    // Each case first paints the window in a colour no clearing case produces, so it does not
    // depend on the case before it and an untouched window can be told from a cleared one. A
    // scissor left on would limit that paint.
    glActiveTable.glDisable(0x0C11);  // GL_SCISSOR_TEST
    glActiveTable.glClearColor(10 / 255.0f, 200 / 255.0f, 30 / 255.0f, 1);
    glActiveTable.glClear(0x4000);
    r_clear.SetString(c.clear);
    r_showOverDraw.SetInteger(c.showOverDraw);
    renderSystem->BeginFrame(64, 48);
    renderSystem->EndFrame(false);
    unsigned char pixel[4] = {};
    glActiveTable.glReadPixels(40, 30, 1, 1, 0x1908, 0x1401, pixel);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(pixel[i], c.rgb[i], 2) << "r_clear \"" << c.clear << "\" r_showOverDraw " << c.showOverDraw;
    }
  }
  r_showOverDraw.SetInteger(0);
}

TEST_F(RenderFrame, AnUnknownCommandIsAnError) {
  renderSystem->BeginFrame(64, 48);
  // The value just past the real command codes, put directly into the list because no public call
  // would queue it.
  R_AllocBackEndCommand(BECMD_NUM_CODES);
  kyTestEnv::common.errors.clear();
  // Turns the list being written into the one the back end reads; without it the bad command would
  // not be reached.
  R_ToggleFrameData();
  EXPECT_THROW(RB_ExecuteBackEndCommands(), kyException);
  ASSERT_FALSE(kyTestEnv::common.errors.empty());
  EXPECT_EQ(kyTestEnv::common.errors.back(), "RB_ExecuteBackEndCommands: bad commandId");
  // The exception left the bad command in the list, so it is emptied by hand before a later run
  // meets it again.
  frameData->numCommands[R_BackEndHalf()] = 0;
}

TEST_F(RenderFrame, OnlyAListWithCommandsRecordsTheBackEndsTime) {
  renderSystem->BeginFrame(64, 48);
  R_AllocBackEndCommand(BECMD_NOP);
  R_ToggleFrameData();
  // -1 marks "not written", since 0 could be a genuine start time.
  rbTiming = backEndTiming_t{-1, -1, -1};
  RB_ExecuteBackEndCommands();
  EXPECT_EQ(ExecutedCodes(), "3 5 0 ");
  EXPECT_GE(rbTiming.startMsec, 0);
  EXPECT_GE(rbTiming.endMsec, rbTiming.startMsec);
  EXPECT_EQ(rbTiming.msec, rbTiming.endMsec - rbTiming.startMsec);

  // The list just run is empty now: running it again touches nothing.
  rbTiming = backEndTiming_t{-1, -1, -1};
  RB_ExecuteBackEndCommands();
  EXPECT_EQ(ExecutedCodes(), "");
  EXPECT_EQ(rbTiming.startMsec, -1);
  EXPECT_EQ(rbTiming.endMsec, -1);
  EXPECT_EQ(rbTiming.msec, -1);
}

TEST_F(RenderFrame, BadCropsAndCapturesAreRefusedOnTheMainThread) {
  renderSystem->BeginFrame(64, 48);
  EXPECT_EQ(ErrorOf([] { renderSystem->CropRenderSize(0, 10, false); }), "CropRenderSize: bad sizes");
  EXPECT_EQ(ErrorOf([] { renderSystem->CropRenderSize(10, -1, false); }), "CropRenderSize: bad sizes");
  // Only the base rectangle is left at this point, and that one cannot be removed.
  EXPECT_EQ(ErrorOf([] { renderSystem->UnCrop(); }), "UnCrop: no render crop to remove");
  EXPECT_EQ(ErrorOf([] { renderSystem->CaptureRenderToImage(nullptr, -1, false); }),
            "CaptureRenderToImage: no image to copy the render into");
  // Seven crops fit above the base rectangle; the eighth would overflow the back end's stack.
  for (int i = 0; i < 7; i++) {
    renderSystem->CropRenderSize(320, 240, false);
  }
  EXPECT_EQ(ErrorOf([] { renderSystem->CropRenderSize(320, 240, false); }),
            "CropRenderSize: more than 8 render crops");
  for (int i = 0; i < 7; i++) {
    renderSystem->UnCrop();
  }
  renderSystem->EndFrame(false);
  // Seven crops and seven uncrops: the refused calls left no command behind, so the back end's
  // stack stays in step with the front end's.
  EXPECT_EQ(ExecutedCodes(), "3 5 8 8 8 8 8 8 8 9 9 9 9 9 9 9 7 ");

  // A screen fraction takes the first crop of every frame.
  env.Run("set r_screenFraction 50");
  renderSystem->BeginFrame(64, 48);
  // The fraction's crop is already in place when BeginFrame returns, so it uses up one of the
  // seven available to the frame.
  EXPECT_EQ(renderSystemLocal.GetCropDepth(), 1);
  renderSystem->EndFrame(false);
  env.Run("set r_screenFraction 100");
  // With the copy skipped a capture without an image is harmless.
  env.Run("set r_skipCopyTexture 1");
  renderSystem->BeginFrame(64, 48);
  // The same call was an error above; the skip has to be tested before the image.
  renderSystem->CaptureRenderToImage(nullptr, -1, false);
  renderSystem->EndFrame(false);
  env.Run("set r_skipCopyTexture 0");
  ExecutedCodes();
}

TEST_F(RenderFrame, WithGLOffNothingIsQueued) {
  glConfig.initialized = false;
  renderSystem->BeginFrame(64, 48);
  renderSystem->CropRenderSize(0, 0, false);  // not even checked
  renderSystem->UnCrop();
  renderSystem->CaptureRenderToImage(nullptr, 0, false);
  renderSystem->SetFrameBuffer(nullptr);
  renderSystem->EndFrame(true);
  // Both halves are added up because a frame may have switched which of them is active.
  EXPECT_EQ(frameData->numCommands[0] + frameData->numCommands[1], 0);
  EXPECT_EQ(ExecutedCodes(), "");
  EXPECT_EQ(window.swaps, 0);
  // Put back before the tear-down, as the flag is global.
  glConfig.initialized = true;
}

TEST_F(RenderFrame, AFullFrameHalfRefusesTheNextCommandWithAWarning) {
  renderSystem->BeginFrame(64, 48);
  // BeginFrame already holds 2 of the 128 places, so 126 of these calls fit. The 127th is refused
  // with the warning and the 128th without one.
  for (int i = 0; i < MAX_RENDER_COMMANDS; i++) {
    renderSystem->SetFrameBuffer(nullptr);
  }
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "R_AllocBackEndCommand: more than 128 commands in one frame, command 5 dropped");
  EXPECT_EQ(frameData->numCommands[frameData->activeCommandList], MAX_RENDER_COMMANDS);
  renderSystem->EndFrame(true);  // the GUI and swap commands are dropped too, without more warnings
  EXPECT_EQ(kyTestEnv::common.warnings.size(), 1u);
  // The count works only while every queued code has a single digit, as 3 and 5 do here.
  EXPECT_EQ(ExecutedCodes().size(), 2u * MAX_RENDER_COMMANDS) << "one digit and a space a command";
}

TEST_F(RenderFrame, WorldsAreListedAndTheLastSceneForgetsItsWorld) {
  kyRenderWorld* a = renderSystem->AllocRenderWorld();
  kyRenderWorld* b = renderSystem->AllocRenderWorld();
  EXPECT_EQ(renderSystemLocal.NumWorlds(), 2);
  renderSystemLocal.SetLastScene(static_cast<kyRenderWorldLocal*>(a), renderView_t{});
  renderSystem->FreeRenderWorld(a);
  // Freeing a world must also clear the last scene's pointer to it, or that pointer would dangle.
  EXPECT_EQ(renderSystemLocal.GetLastSceneWorld(), nullptr);
  EXPECT_EQ(renderSystemLocal.NumWorlds(), 1);
  Printed();
  // World b is still allocated, so the shutdown reports one leak; b is freed afterwards.
  renderSystemLocal.Shutdown();
  EXPECT_NE(Printed().find("kyRenderSystem::Shutdown()\n"), std::string::npos);
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "Leaked 1 renderWorlds");
  renderSystem->FreeRenderWorld(b);
}

TEST_F(RenderFrame, PointerHandlesCarryASerialAndStaleOnesResolveToNull) {
  int dummy[8];
  for (int i = 0; i < 5; i++) {
    renderSystem->RegisterPtr(&dummy[i]);
  }
  int handle = renderSystem->RegisterPtr(&dummy[5]);
  // The low ten bits hold the entry and the rest the serial: 2 * 1024 + 5 = 2053, and after reuse
  // 3 * 1024 + 5 = 3077.
  EXPECT_EQ(handle, 2053);  // entry 5, serial 2
  EXPECT_EQ(renderSystem->GetRegisteredPtr(handle), &dummy[5]);
  renderSystem->UnregisterPtr(handle);
  int again = renderSystem->RegisterPtr(&dummy[6]);
  EXPECT_EQ(again, 3077);  // entry 5 reused with serial 3
  // The old handle names the same entry but carries serial 2, which no longer matches 3.
  EXPECT_EQ(renderSystem->GetRegisteredPtr(handle), nullptr);
  renderSystem->UnregisterPtr(handle);  // stale: changes nothing
  EXPECT_EQ(renderSystem->GetRegisteredPtr(again), &dummy[6]);

  // Serials wrap while a handle can still carry them, so a live handle always resolves.
  int h = again;
  // Enough rounds to carry the serial past its maximum and around again, whatever value it starts
  // from.
  for (int i = 0; i < kyRenderSystemLocal::MAX_PTR_SERIAL + 2; i++) {
    renderSystem->UnregisterPtr(h);
    h = renderSystem->RegisterPtr(&dummy[7]);
    ASSERT_EQ(renderSystem->GetRegisteredPtr(h), &dummy[7]) << i;
  }
  EXPECT_EQ(h & 1023, 5);

  // Entries 0 to 5 are taken, so this fills the rest and leaves no free one for the call below.
  for (int i = 6; i < kyRenderSystemLocal::MAX_PTRS; i++) {
    renderSystem->RegisterPtr(&dummy[0]);
  }
  EXPECT_EQ(ErrorOf([] { renderSystem->RegisterPtr(nullptr); }), "kyGameLocal::RegisterPtr: no free ptrs\n");
}
