// User commands built from held buttons, the tic length, the pitch limit, impulses, mouse
// averaging and the ring of tics; commands built on another thread while events arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>

#include "framework/input/KeyInputManagerLocal.h"
#include "framework/input/UsercmdGen.h"
#include "corelib/host/Sys.h"
#include "corelib/sys/SysLock.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/TestDoubles.h"

extern kyCVar in_yawspeed, in_pitchspeed, in_anglespeedkey, in_freeLook, in_toggleRun, in_toggleSprint;
extern kyCVar sensitivity, m_pitch, m_yaw, m_strafeScale, m_smooth, m_strafeSmooth, m_showMouseRate;
extern kyCVar timescale;

namespace {

static_assert(offsetof(usercmd_t, buttons) == 12 && offsetof(usercmd_t, forwardmove) == 14 &&
                  offsetof(usercmd_t, angles) == 18 && offsetof(usercmd_t, impulse) == 24 &&
                  offsetof(usercmd_t, extraButtons) == 26,
              "the user command's field offsets are part of the game module's interface");

class UsercmdGen : public ::testing::Test {
protected:
  UsercmdGen() {
    for (kyCVar* c : {&in_yawspeed, &in_pitchspeed, &in_anglespeedkey, &in_freeLook, &in_toggleRun, &in_toggleSprint,
                      &sensitivity, &m_pitch, &m_yaw, &m_strafeScale, &m_smooth, &m_strafeSmooth, &m_showMouseRate,
                      &timescale}) {
      env.Use(*c);
    }
    usercmdGen->Init();
    usercmdGen->InitForNewMap();
  }
  ~UsercmdGen() override {
    usercmdGen->InitForNewMap();
    usercmdGen->Shutdown();
  }
  void Button(int index, bool down) {
    zuBoundCommand bound;
    bound.kind = zuBoundCommand::BUTTON;
    bound.buttonIndex = index;
    usercmdGen->ButtonEvent(&bound, down);
  }
  void Impulse(int number) {
    zuBoundCommand bound;
    bound.kind = zuBoundCommand::IMPULSE;
    bound.buttonIndex = number;
    usercmdGen->ButtonEvent(&bound, true);
  }
  void Mouse(int dx, int dy) {
    sysEvent_t ev = {};
    ev.evType = SE_MOUSE;
    ev.evValue = dx;
    ev.evValue2 = dy;
    EXPECT_TRUE(usercmdGen->ProcessEvent(ev));
  }
  usercmd_t Make() { return usercmdGen->MakeUsercmd(false); }
  kyFrameworkTestEnv env;
};

TEST_F(UsercmdGen, HeldButtonsMoveAndOpposingButtonsCancel) {
  struct Case {
    std::initializer_list<int> held;
    int forward, right, up;
  } cases[] = {
      {{}, 0, 0, 0},         {{4}, 127, 0, 0},     {{5}, -127, 0, 0},   {{4, 5}, 0, 0, 0},
      {{10}, 0, 127, 0},     {{9}, 0, -127, 0},    {{9, 10}, 0, 0, 0},  {{0}, 0, 0, 127},
      {{1}, 0, 0, -127},     {{0, 1}, 0, 0, 0},    {{8, 3}, 0, 127, 0}, {{8, 2, 9}, 0, -128, 0},
  };
  for (const Case& c : cases) {
    for (int b : c.held) Button(b, true);
    usercmd_t cmd = Make();
    EXPECT_EQ(cmd.forwardmove, c.forward);
    EXPECT_EQ(cmd.rightmove, c.right);
    EXPECT_EQ(cmd.upmove, c.up);
    usercmdGen->Clear();
  }
  // A button stays held until every key holding it lets go; extra releases stay at 0.
  Button(4, true);
  Button(4, true);
  Button(4, false);
  EXPECT_EQ(Make().forwardmove, 127);
  Button(4, false);
  Button(4, false);
  EXPECT_EQ(Make().forwardmove, 0);
  Button(4, true);
  EXPECT_EQ(Make().forwardmove, 127);
}

TEST_F(UsercmdGen, ButtonBits) {
  // Without the toggle the speed button must be held to run; free look on: mouse look is on.
  EXPECT_EQ(Make().buttons, 1 << 1);
  Button(12, true);
  EXPECT_EQ(Make().buttons, 0);
  Button(12, false);
  Button(11, true);
  Button(20, true);  // reverses free look: mouse look off
  Button(24, true);
  Button(17, true);
  usercmd_t cmd = Make();
  EXPECT_EQ(cmd.buttons, (1 << 0) | (1 << 1) | (1 << 3) | (1 << 8));
  EXPECT_EQ(cmd.extraButtons, 1 << 1);
  usercmdGen->Clear();
  // With the toggle each press flips running.
  in_toggleRun.SetBool(true);
  Button(12, true);
  EXPECT_EQ(Make().buttons, 0);
  Button(12, false);
  EXPECT_EQ(Make().buttons, 0);
  Button(12, true);
  EXPECT_EQ(Make().buttons, 1 << 1);
  // Sprinting sets bit 4 while its button is held.
  Button(14, true);
  EXPECT_EQ(Make().buttons, (1 << 1) | (1 << 4));
}

TEST_F(UsercmdGen, TimescaleSetsTheTicLength) {
  struct Case {
    float scale;
    int ticMsec;
  } cases[] = {{1.0f, 33}, {0.5f, 66}, {10.0f, 3}, {0.25f, 132}};
  for (const Case& c : cases) {
    timescale.SetFloat(c.scale);
    usercmdGen->ClearAngles();
    Button(12, true);  // running: no angle speed-up
    Button(2, true);
    usercmd_t cmd = Make();
    usercmdGen->Clear();
    float yaw = c.ticMsec * 0.001f * 140.0f;
    EXPECT_EQ(cmd.angles[UCMD_YAW], static_cast<int16_t>(static_cast<int>(yaw * 65536.0f / 360.0f))) << c.scale;
  }
}

TEST_F(UsercmdGen, PitchChangeIsLimitedTo90DegreesABuild) {
  in_pitchspeed.SetFloat(10000.0f);
  Button(7, true);
  EXPECT_EQ(Make().angles[UCMD_PITCH], 16384);
  EXPECT_EQ(Make().angles[UCMD_PITCH], -32768);  // 180 degrees wraps in 16 bits
  Button(7, false);
  usercmdGen->ClearAngles();
  Button(6, true);
  EXPECT_EQ(Make().angles[UCMD_PITCH], -16384);
}

TEST_F(UsercmdGen, ImpulsesFlipTheSequence) {
  usercmd_t first = Make();
  EXPECT_EQ(first.impulse, 0);
  EXPECT_EQ(first.impulseSequence, 0);
  Impulse(7);
  usercmd_t cmd = Make();
  EXPECT_EQ(cmd.impulse, 7);
  EXPECT_EQ(cmd.impulseSequence, 1);
  EXPECT_TRUE(Make() == cmd);  // commands in between repeat it
  Impulse(7);
  cmd = Make();
  EXPECT_EQ(cmd.impulse, 7);
  EXPECT_EQ(cmd.impulseSequence, 0);
}

TEST_F(UsercmdGen, MouseSamplesAreAveraged) {
  m_smooth.SetInteger(2);
  m_strafeSmooth.SetInteger(1);
  Mouse(10, 0);
  usercmd_t cmd = Make();
  // Two samples (10 and an earlier 0) blended: 5 * sensitivity 5 * m_yaw 0.022 degrees left.
  float yaw = -0.022f * (5.0f * 5.0f);
  EXPECT_EQ(cmd.angles[UCMD_YAW], static_cast<int16_t>(static_cast<int>(yaw * 65536.0f / 360.0f)));
  // Strafe window at zero: the view stays although the view window is not zero.
  cmd = Make();
  EXPECT_EQ(cmd.angles[UCMD_YAW], static_cast<int16_t>(static_cast<int>(yaw * 65536.0f / 360.0f)));
  // Outside 1..8 the window is clamped: 0 uses the newest sample only.
  m_smooth.SetInteger(0);
  usercmdGen->ClearAngles();
  Mouse(-4, 0);
  cmd = Make();
  yaw = -0.022f * (-4.0f * 5.0f);
  EXPECT_EQ(cmd.angles[UCMD_YAW], static_cast<int16_t>(static_cast<int>(yaw * 65536.0f / 360.0f)));
}

TEST_F(UsercmdGen, TicRingAndItsRangeError) {
  commonLocal.ticNumber = 5;
  Button(4, true);
  usercmdGen->BuildCurrentUsercmd();
  EXPECT_EQ(usercmdGen->TicCmd(6).forwardmove, 127);
  kyRecordingCommon recording;
  kyCommon* previous = common;
  common = &recording;
  EXPECT_THROW(usercmdGen->TicCmd(7), kyException);
  common = previous;
  commonLocal.ticNumber = 0;
  ASSERT_EQ(recording.errors.size(), 1u);
  EXPECT_EQ(recording.errors[0], "kyUsercmdGenLocal::TicCmd ticNumber > com_ticNumber");
}

// With com_asyncInput the Async thread builds a command every tic while the main thread feeds
// events in: no motion may be lost between the two, and ThreadSanitizer sees every state they share.
TEST_F(UsercmdGen, CommandsBuiltOnAnotherThreadLoseNoMotion) {
  sensitivity.SetFloat(1.0f);
  m_yaw.SetFloat(-0.703125f);  // one count of motion turns 128 angle units, exactly
  m_pitch.SetFloat(0.0f);
  m_smooth.SetInteger(1);
  m_strafeSmooth.SetInteger(1);
  std::atomic<bool> stop{false};
  std::atomic<int> builds{0};
  auto builder = [&] {
    while (!stop.load()) {
      usercmdGen->BuildCurrentUsercmd();
      builds++;
    }
  };
  constexpr int MOTIONS = 3000;
  std::thread async(builder);
  while (builds.load() == 0) {
    std::this_thread::yield();
  }
  for (int i = 0; i < MOTIONS; i++) {
    Mouse(1, 0);
    Button(4, i % 2 == 0);
    usercmdGen->TicCmd(commonLocal.TicNumber());
    if (i % 100 == 0) {
      Impulse(i % 7);
    }
    if (i % 10 == 0) {
      std::this_thread::yield();
    }
  }
  stop = true;
  async.join();
  usercmd_t last = Make();  // takes what motion the last build left
  EXPECT_EQ(last.angles[UCMD_YAW], static_cast<int16_t>(MOTIONS * 128));
  EXPECT_EQ(last.forwardmove, 0);

  // A map change clears the view while commands are being built.
  stop = false;
  builds = 0;
  std::thread again(builder);
  while (builds.load() == 0) {
    std::this_thread::yield();
  }
  for (int i = 0; i < 200; i++) {
    Mouse(0, 1);
    usercmdGen->ClearAngles();
    usercmdGen->InitForNewMap();
    usercmdGen->Clear();
  }
  stop = true;
  again.join();
}

TEST_F(UsercmdGen, APollWhileTheDevicesAreRemadeIsSkipped) {
  kySys* platform = sys;
  sys = &kyTestEnv::sys;
  kyFakeMouse& mouse = kyTestEnv::sys.mouse;
  mouse.entries = {{8, 5}};
  {
    zuScopedLock devices(kyUsercmdGen::DeviceLock());
    Make();
    usercmdGen->BuildCurrentUsercmd();
    EXPECT_EQ(mouse.entries.size(), 1u) << "the devices were polled while being re-made";
  }
  Make();
  EXPECT_TRUE(mouse.entries.empty());
  sys = platform;
}

}  // namespace
