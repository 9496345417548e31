// The sound system with and without a back end: start-up and shutdown, decibels, the mixing step,
// voice capture, devices, worlds, its console commands and variables.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corelib/hashing/MD5.h"
#include "corelib/math/Matrix.h"
#include "corelib/host/Sys.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/simd/SIMD.h"
#include "framework/decls/DeclManager.h"
#include "sound/SoundCVars.h"
#include "sound/SoundCache.h"
#include "sound/SoundCommands.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"
#include "sound/hardware/AudioHardwareALSA.h"
#include "sound/hardware/AudioHardwareOSS.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/sound/TestAudioHardware.h"
#include "tests/support/TestDoubles.h"

namespace {

// These tests drive the one global soundSystemLocal, which the fixture starts before each test and
// shuts down after it. A test runs it without a back end, hands it a test back end through
// Attach() or AttachHardware(), or lets InitHW() pick a driver that cannot open its device. What
// the system prints gathers in kyTestEnv::common; Printed() returns and empties it, so a test that
// compares whole output has to drain it first. A failed InitHW() leaves s_noSound set, and with it
// set the next InitHW() gives up at once, so tests that provoke the failure clear the variable
// afterwards. Two of them run a mixing step on a second thread to check what waits for it.
class SoundSystem : public ::testing::Test {
protected:
  SoundSystem() {
    // The processor choice is process-wide and outlives the fixture, so it is made once, by
    // whichever test comes first.
    if (!kySIMD::activeProcessor) {
      kySIMD::Init();
    }
    for (kyCVar* cvar : {&s_noSound, &s_volume_dB, &s_driver, &s_reverse, &s_realTimeDecoding, &s_loadSoundsOnDemand,
                         &s_alsa_lib, &s_device, &s_noMic}) {
      env.Use(*cvar);
    }
    // The back ends the choice makes must fail without reaching a real device of the machine.
    s_alsa_lib.SetString("/nonexistent/zekt/libasound.so.2");
    s_device.SetString("/nonexistent/zekt/dsp");
    // The back end keeps a pointer to the fixture's device. That holds because the destructor's
    // body shuts the sound system down before the members are destroyed.
    hardware->device = &device;
    soundSystemLocal.Init();
  }
  // Index 0 is freed again and again because the list closes up behind each freed world. The
  // worlds have to go before Shutdown(), which warns about those still listed. Clearing the
  // console last keeps the shutdown's own text out of the next test, whose constructor prints the
  // start-up banner afresh.
  ~SoundSystem() override {
    while (soundSystemLocal.NumSoundWorlds() > 0) {
      soundSystemLocal.FreeSoundWorld(soundSystemLocal.SoundWorldAt(0));
    }
    soundSystemLocal.Shutdown();
    kyTestEnv::common.Clear();
  }
  // The text is copied before Clear() wipes it, so each call returns just what was printed since
  // the last clearing. Warnings show up in this text too.
  std::string Printed() {
    std::string text = kyTestEnv::common.printed;
    kyTestEnv::common.Clear();
    return text;
  }

  // Hands the back end to the sound system, which owns it from then on.
  void Attach() {
    // release() gives up ownership before the sound system takes it, so two owners never delete
    // the same back end. The raw pointer stays usable for the test only while that back end runs;
    // after a shutdown or an InitHW() that replaces it, it must not be touched. The ASSERT below
    // leaves just this helper, not the test that called it.
    hardware = owned.release();
    ASSERT_TRUE(soundSystemLocal.AttachHardware(hardware));
  }

  kyFrameworkTestEnv env;
  // Declared before the back end that points to it, so a back end that was never attached is
  // destroyed first.
  kyTestAudioDevice device;
  std::unique_ptr<kyTestAudioHardware> owned{new kyTestAudioHardware};
  // Reads owned in its initializer and so has to be declared after it.
  kyTestAudioHardware* hardware = owned.get();
};

TEST_F(SoundSystem, StartUpPrintsItsBannerAndMakesTheCacheUnlessSoundIsOff) {
  EXPECT_EQ(Printed(),
            "----- Initializing Sound System ------\nsound system initialized.\n--------------------------------------\n");
  EXPECT_NE(soundSystemLocal.GetCache(), nullptr);
  EXPECT_FALSE(soundSystemLocal.IsHardwareInitialized());

  // Sound has to be shut down and started again here, as the cache is made, or left out, during
  // Init().
  soundSystemLocal.Shutdown();
  env.Run("s_noSound 1\n");
  soundSystemLocal.Init();
  EXPECT_EQ(soundSystemLocal.GetCache(), nullptr);
  env.Run("listSounds\nreloadSounds\n");
  EXPECT_NE(Printed().find("No sound.\n"), std::string::npos);
  // InitHW with sound off fails and keeps what runs.
  EXPECT_FALSE(soundSystemLocal.InitHW());
  env.Run("s_noSound 0\n");
}

TEST_F(SoundSystem, DecibelsBecomeLinearScalesSixDecibelsADoubling) {
  // The expected values show steps of 0.1 dB, rounded down: -0.05 gives the scale of -0.1, 0.05
  // that of 0, and 59.95 that of 59.9. The bottom is a jump: -59.95 still gives 2^(-60/6) =
  // 1/1024, while -60 and anything lower is silence. Above 60 dB the scale goes on growing, 72 dB
  // being 2^12 = 4096.
  struct Case {
    float dB;
    float scale;
  } cases[] = {
      {0.0f, 1.0f},           {-60.0f, 0.0f},   {-100.0f, 0.0f},           {-59.95f, 1.0f / 1024.0f},
      {6.0f, 2.0f},           {-6.0f, 0.5f},    {60.0f, 1024.0f},          {72.0f, 4096.0f},
      {-0.05f, std::pow(2.0f, -0.1f / 6.0f)}, {0.05f, 1.0f}, {59.95f, std::pow(2.0f, 59.9f / 6.0f)},
      // Rounds to the table's end, not past it.
      {std::nextafter(60.0f, 0.0f), std::pow(2.0f, 59.9f / 6.0f)},
  };
  for (const Case& c : cases) {
    // The tolerance is relative to the expected scale, which makes it zero for the silent cases:
    // they must come out as exactly 0.
    EXPECT_NEAR(soundSystemLocal.DBToScale(c.dB), c.scale, c.scale * 1e-5f) << c.dB;
  }
  EXPECT_EQ(soundSystemLocal.DBToScale(0.0f), 1.0f);
  // Every ordered comparison with NaN is false, so a plain range check can let it through. It has
  // to end as silence.
  EXPECT_EQ(soundSystemLocal.DBToScale(std::nanf("")), 0.0f);
}

TEST_F(SoundSystem, MasterVolumeFollowsTheVolumeVariableUntilShutdown) {
  env.Run("s_volume_dB 6\n");
  EXPECT_NEAR(kySoundSystemLocal::masterVolumeScale, 2.0f, 1e-5f);
  env.Run("s_volume_dB -6\n");
  EXPECT_NEAR(kySoundSystemLocal::masterVolumeScale, 0.5f, 1e-5f);
  // Between Shutdown() and Init() a change of the variable goes unheard: it is set to 0 dB, yet
  // the scale stays at the 0.5 of -6 dB. Init() then takes up the current value, and 0 dB is
  // exactly 1.
  soundSystemLocal.Shutdown();
  env.Run("s_volume_dB 0\n");
  EXPECT_NEAR(kySoundSystemLocal::masterVolumeScale, 0.5f, 1e-5f);
  soundSystemLocal.Init();
  EXPECT_EQ(kySoundSystemLocal::masterVolumeScale, 1.0f);
}

TEST_F(SoundSystem, WithoutABackEndEverythingAnswersEmpty) {
  EXPECT_EQ(soundSystemLocal.AsyncUpdate(Sys_Milliseconds()), 0);
  soundSystemLocal.ClearBuffer();
  soundSystemLocal.StartVoiceCapture();
  EXPECT_FALSE(soundSystemLocal.IsVoiceCaptureOn());
  EXPECT_EQ(soundSystemLocal.GetVoiceCaptureRate(), 22050);
  EXPECT_FALSE(soundSystemLocal.SupportsSpeakerCount(2));
  EXPECT_EQ(soundSystemLocal.GetPlaybackDeviceList(), nullptr);
  EXPECT_EQ(soundSystemLocal.GetCaptureDeviceList(), nullptr);
  soundSystemLocal.FreeDeviceList(nullptr);
  const soundLevelMeterImage_t meter = soundSystemLocal.GetLevelMeterImage(0, true);
  // The OR of the four numbers is zero only if each of them is, so one check covers the whole
  // empty image.
  EXPECT_EQ(meter.width | meter.height | meter.reserved[0] | meter.reserved[1], 0);
  EXPECT_EQ(meter.pixels, nullptr);
  EXPECT_FALSE(soundSystemLocal.ShutdownHW());
  // The sound clock comes from the millisecond clock: ms * 44.1 * 4.
  const int before = Sys_Milliseconds();
  const int now = soundSystemLocal.GetCurrent44kHzTime();
  const int after = Sys_Milliseconds();
  EXPECT_GE(now, before * 441 / 10 * 4);
  EXPECT_LE(now, after * 441 / 10 * 4);
}

// "oss" in any letter case picks OSS; every other value, unknown ones too, picks ALSA and keeps
// its text. A back end that cannot open says why and switches sound off.
TEST_F(SoundSystem, BackEndChoiceTakesOSSOnlyByNameAndAFailedOneSwitchesSoundOff) {
  struct Case {
    const char* driver;
    const char* banner;
    const char* reason;
  } cases[] = {
      {"oss", "------ OSS Sound Initialization ------\n", "failed to open output sound device '/nonexistent/zekt/dsp'"},
      {"OsS", "------ OSS Sound Initialization ------\n", "failed to open output sound device"},
      {"alsa", "------ Alsa Sound Initialization -----\n", "dlopen(/nonexistent/zekt/libasound.so.2) failed: "},
      {"AlSa", "------ Alsa Sound Initialization -----\n", "dlopen("},
      {"", "------ Alsa Sound Initialization -----\n", "dlopen("},
      {"pulse", "------ Alsa Sound Initialization -----\n", "dlopen("},
  };
  for (const Case& c : cases) {
    // The previous round's failure has switched sound off, and InitHW() would now return false
    // without trying a driver, so no banner would appear.
    env.Run("s_noSound 0\n");
    s_driver.SetString(c.driver);
    EXPECT_STREQ(s_driver.GetString(), c.driver);
    // Drained right before the start, because the banner is expected at position 0 of the output
    // and not just somewhere in it.
    Printed();
    EXPECT_FALSE(soundSystemLocal.InitHW()) << c.driver;
    const std::string out = Printed();
    EXPECT_EQ(out.find(c.banner), 0u) << c.driver << "\n" << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << c.driver << "\n" << out;
    EXPECT_NE(out.find("WARNING: ^1sound subsystem disabled"), std::string::npos) << c.driver << "\n" << out;
    EXPECT_TRUE(s_noSound.GetBool());
    EXPECT_EQ(soundSystemLocal.GetHardware(), nullptr);
  }
  env.Run("s_noSound 0\n");
  s_driver.SetString("alsa");
}

TEST_F(SoundSystem, AttachedBackEndListsItsDevicesAndMixesUntilShutDown) {
  // The second name of each list is a single character outside ASCII. The expected console text
  // shows the hash of such a name in its place, the same number by which FindDevice() accepts a
  // device.
  hardware->playbackNames = {L"Speakers", L"\x4e2d"};
  hardware->captureNames = {L"Mic", L"\x4e2e"};
  Printed();
  Attach();
  EXPECT_EQ(Printed(), "...Speakers\n...sound device: " + std::to_string(soundSystemLocal.GetDeviceNameHash(L"\x4e2d")) +
                           "\n...Mic\n...sound capture device: " +
                           std::to_string(soundSystemLocal.GetDeviceNameHash(L"\x4e2e")) + "\n");
  EXPECT_TRUE(soundSystemLocal.IsHardwareInitialized());

  // The device lists come from the back end, in its order.
  soundDeviceList_t* list = soundSystemLocal.GetPlaybackDeviceList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Num(), 2);
  EXPECT_TRUE((*list)[0] == L"Speakers");
  // The list was made for the caller, who hands it back through the sound system instead of
  // deleting it.
  soundSystemLocal.FreeDeviceList(list);

  // The sound clock runs one block ahead of the device: with the device at block 3, the time after
  // the update is 4 blocks of frames.
  device.clockBlock = 3;
  soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
  EXPECT_EQ(device.submits, 1);
  EXPECT_EQ(soundSystemLocal.GetCurrent44kHzTime(), 4 * SOUND_BLOCK_FRAMES);
  soundSystemLocal.ClearBuffer();
  EXPECT_EQ(device.clears, 2);  // the game and the voice device are the same here

  EXPECT_TRUE(soundSystemLocal.ShutdownHW());
  EXPECT_NE(Printed().find("Shutting down sound hardware\n"), std::string::npos);
  // The flag stays set once the back end is gone, so a late mixing step returns 0, and a second
  // shutdown finds nothing to do and reports false.
  EXPECT_TRUE(soundSystemLocal.IsShuttingDown());
  EXPECT_EQ(soundSystemLocal.AsyncUpdate(Sys_Milliseconds()), 0);
  EXPECT_FALSE(soundSystemLocal.ShutdownHW());
}

// A mixing step slower than the shutdown's pause.
class SlowStep final : public kyAudioHardware {
public:
  explicit SlowStep(std::atomic<bool>& inside) : entered(inside) {}
  kyAudioChannel* AllocChannel() override { return nullptr; }
  kyAudioSample* AllocSample(const waveformatex_t&, int) override { return nullptr; }
  void ClearBuffers() override {}
  int GetMixTime() const override { return steps; }
  int Update(kySoundSystemLocal&, int) override {
    // Set before the sleep, so that the waiting test goes on while the step is still under way.
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    steps++;  // freed memory if the back end was deleted meanwhile
    return 0;
  }
  // Refers to a flag on the test's stack, which therefore has to outlive both the back end and the
  // thread that steps it.
  std::atomic<bool>& entered;
  int steps = 0;
};

TEST_F(SoundSystem, ShutdownWaitsForAMixingStepSlowerThanItsPause) {
  std::atomic<bool> inside{false};
  ASSERT_TRUE(soundSystemLocal.AttachHardware(new SlowStep(inside)));
  std::thread tic([] {
    // The step runs with the sound system's mutex held, which is what lets a shutdown on another
    // thread wait for its end.
    zuScopedLock lock(soundSystemLocal.GetMutex());
    soundSystemLocal.AsyncUpdate(0);
  });
  // Without this wait ShutdownHW() could finish before the step begins, and the test would pass
  // without an overlap.
  while (!inside) {
    std::this_thread::yield();
  }
  EXPECT_TRUE(soundSystemLocal.ShutdownHW());
  // A std::thread destroyed while still joinable ends the program, so the join comes before the
  // last check.
  tic.join();
  EXPECT_EQ(soundSystemLocal.GetHardware(), nullptr);
}

// A slow mixing step that hears the playing world's listener at its end.
class ListeningStep final : public kyAudioHardware {
public:
  explicit ListeningStep(std::atomic<bool>& inside) : entered(inside) {}
  kyAudioChannel* AllocChannel() override { return nullptr; }
  kyAudioSample* AllocSample(const waveformatex_t&, int) override { return nullptr; }
  void ClearBuffers() override {}
  int GetMixTime() const override { return 0; }
  int Update(kySoundSystemLocal& soundSystem, int) override {
    // The world is fetched before the sleep and used after it, which leaves a wide gap for another
    // thread to move or free it.
    kySoundWorld* world = soundSystem.GetPlayingSoundWorld();
    entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    heard = world ? world->GetListenerOrigin() : kyVec3(-1, -1, -1);  // freed memory if the world went meanwhile
    volume = kySoundSystemLocal::masterVolumeScale;
    return 0;
  }
  std::atomic<bool>& entered;
  // Starts at a place the test never puts the listener, and the same value marks a step without a
  // playing world. The test reads it and the volume only after joining the thread, so neither
  // needs to be atomic.
  kyVec3 heard{-1, -1, -1};
  float volume = 0.0f;
};

TEST_F(SoundSystem, TheHeardWorldIsPlacedAndFreedBetweenMixingSteps) {
  std::atomic<bool> inside{false};
  ListeningStep* step = new ListeningStep(inside);
  ASSERT_TRUE(soundSystemLocal.AttachHardware(step));
  kySoundWorld* world = soundSystemLocal.AllocSoundWorld(nullptr);
  soundSystemLocal.SetPlayingSoundWorld(world);
  // One mixing step on a thread of its own; returns once the step has begun.
  auto startStep = [&inside] {
    // The previous step left the flag true; unless it is cleared before the new thread starts, the
    // wait below would end at once.
    inside = false;
    std::thread tic([] {
      zuScopedLock lock(soundSystemLocal.GetMutex());
      soundSystemLocal.AsyncUpdate(0);
    });
    while (!inside) {
      std::this_thread::yield();
    }
    return tic;
  };

  std::thread first = startStep();
  env.Run("s_volume_dB 6\n");  // the master volume is the one value the step may hear either way
  // Called while the step sleeps, this has to wait for the step's end. The new place therefore
  // shows up in the second step and not in the first.
  world->PlaceListener(kyVec3(100, 0, 0), mat3_identity, 1, 0);
  first.join();
  EXPECT_EQ(step->heard, kyVec3(0, 0, 0)) << "the step hears the listener as it was when the step began";
  EXPECT_TRUE(step->volume == 1.0f || std::fabs(step->volume - 2.0f) < 1e-5f) << step->volume;

  std::thread second = startStep();
  soundSystemLocal.FreeSoundWorld(world);
  second.join();
  // The listener's place is kept in metres: 100 units of 0.0254 m are 2.54 m. It is the place set
  // during the first step, heard by a step that was still running when the world was freed.
  EXPECT_EQ(step->heard, kyVec3(100, 0, 0) * 0.0254f) << "the step ends before the world goes";
  EXPECT_EQ(soundSystemLocal.GetPlayingSoundWorld(), nullptr);
}

TEST_F(SoundSystem, LevelLoadsReachTheCacheOnlyWithARunningBackEnd) {
  // The cache exists from Init() on, so only the absent back end keeps this call from reaching it.
  soundSystemLocal.BeginLevelLoad();
  EXPECT_FALSE(soundSystemLocal.GetCache()->IsInsideLevelLoad());
  Attach();
  soundSystemLocal.BeginLevelLoad();
  EXPECT_TRUE(soundSystemLocal.GetCache()->IsInsideLevelLoad());
  soundSystemLocal.EndLevelLoad();
  EXPECT_FALSE(soundSystemLocal.GetCache()->IsInsideLevelLoad());
}

TEST_F(SoundSystem, InitHWWithSoundOffKeepsTheRunningBackEnd) {
  Attach();
  env.Run("s_noSound 1\n");
  // With sound off InitHW() returns before it touches the running back end. With sound on it takes
  // the old one down first, so a driver that fails to open leaves none at all.
  EXPECT_FALSE(soundSystemLocal.InitHW());
  EXPECT_EQ(soundSystemLocal.GetHardware(), hardware);
  env.Run("s_noSound 0\n");
}

TEST_F(SoundSystem, FailedRecreationLeavesNoBackEndRunning) {
  Attach();
  EXPECT_FALSE(soundSystemLocal.InitHW());  // the chosen driver cannot open
  EXPECT_EQ(soundSystemLocal.GetHardware(), nullptr);
  EXPECT_FALSE(soundSystemLocal.IsHardwareInitialized());
  Printed();
  EXPECT_FALSE(soundSystemLocal.ShutdownHW());
  EXPECT_EQ(Printed(), "");
  env.Run("s_noSound 0\n");
}

TEST_F(SoundSystem, CapturedVoiceReachesVoiceChatOnlyWhileCaptureIsOn) {
  kyTestNetworkSystem net;
  kyNetworkSystemSwap swap(&net);
  Attach();

  // Samples that arrive while capture is off are still read from the device, so they do not pile
  // up and reach voice chat late, once capture starts.
  hardware->capture.pending = {1, 2, 3};
  soundSystemLocal.UpdateVoiceCapture();
  EXPECT_TRUE(hardware->capture.pending.empty()) << "read and dropped";
  EXPECT_TRUE(net.captured.empty());

  soundSystemLocal.StartVoiceCapture();
  EXPECT_EQ(hardware->capture.starts, 1);
  hardware->capture.pending = {4, 5, 6, 7};
  soundSystemLocal.UpdateVoiceCapture();
  EXPECT_EQ(net.captured, (std::vector<int16_t>{4, 5, 6, 7}));

  // Stopping keeps the device running; what it captures afterwards is dropped.
  soundSystemLocal.StopVoiceCapture();
  hardware->capture.pending = {8};
  soundSystemLocal.UpdateVoiceCapture();
  EXPECT_EQ(hardware->capture.stops, 0);
  EXPECT_TRUE(hardware->capture.pending.empty());
  EXPECT_EQ(net.captured.size(), 4u);
  // Each of the three updates asks the device for samples, whether capture is on or off.
  EXPECT_GE(hardware->capture.polls, 3);
}

TEST_F(SoundSystem, DevicesAreFoundByNameIgnoringCaseOrByNameHash) {
  hardware->playbackNames = {L"Front", L"Headset"};
  Attach();
  // The hash covers 32-bit units, so "abc" is hashed as 12 bytes. A narrow and a wide spelling of
  // one name thereby give the same number.
  const uint32_t wide[] = {'a', 'b', 'c'};
  EXPECT_EQ(soundSystemLocal.GetDeviceNameHash("abc"), static_cast<int>(MD5_BlockChecksum(wide, sizeof(wide))));
  EXPECT_EQ(soundSystemLocal.GetDeviceNameHash(L"abc"), soundSystemLocal.GetDeviceNameHash("abc"));

  // Kept in a variable of its own because the table below holds its c_str().
  const std::string hash = std::to_string(soundSystemLocal.GetDeviceNameHash(L"Headset"));
  struct Case {
    const char* value;
    int index;
  } cases[] = {{"headSET", 1}, {"Front", 0}, {hash.c_str(), 1}, {"Rear", -1}, {"12345", -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(hardware->FindDevice(false, c.value), c.index) << c.value;
  }
  EXPECT_EQ(hardware->FindDevice(true, "Front"), -1);
}

// The completion callback is a plain function without a context argument, so its results go to a
// global that each test clears first.
std::vector<std::string> completions;
void Completed(const char* text) { completions.push_back(text); }

TEST_F(SoundSystem, DriverVariableCompletesToTheDrivers) {
  completions.clear();
  cvarSystemLocal.ArgCompletion("s_driver a", Completed);
  EXPECT_EQ(completions, (std::vector<std::string>{"s_driver oss", "s_driver alsa"}));
}

TEST_F(SoundSystem, DeviceVariablesCompleteToTheBackEndsDevices) {
  completions.clear();
  ArgCompletion_PlaybackDevice(kyCmdArgs("s_primaryDevice he", false), Completed);
  EXPECT_TRUE(completions.empty()) << "no back end";
  hardware->playbackNames = {L"Front", L"Headset"};
  hardware->captureNames = {L"Mic"};
  Attach();
  ArgCompletion_PlaybackDevice(kyCmdArgs("s_primaryDevice he", false), Completed);
  ArgCompletion_CaptureDevice(kyCmdArgs("s_micDevice", false), Completed);
  // The typed "he" does not narrow the result: both playback devices are offered. The names come
  // back in quotes, which keeps one with spaces a single argument.
  EXPECT_EQ(completions, (std::vector<std::string>{"s_primaryDevice \"Front\"", "s_primaryDevice \"Headset\"",
                                                   "s_micDevice \"Mic\""}));
}

TEST_F(SoundSystem, FreedWorldsLeaveTheListInOrderAndStopPlaying) {
  kySoundWorld* a = soundSystemLocal.AllocSoundWorld(nullptr);
  kySoundWorld* b = soundSystemLocal.AllocSoundWorld(nullptr);
  kySoundWorld* c = soundSystemLocal.AllocSoundWorld(nullptr);
  soundSystemLocal.SetPlayingSoundWorld(b);
  // Freeing the playing world also clears the playing pointer, so that no mixing step can reach
  // the freed world. A null world is accepted and changes nothing.
  soundSystemLocal.FreeSoundWorld(b);
  soundSystemLocal.FreeSoundWorld(nullptr);
  EXPECT_EQ(soundSystemLocal.GetPlayingSoundWorld(), nullptr);
  ASSERT_EQ(soundSystemLocal.NumSoundWorlds(), 2);
  EXPECT_EQ(soundSystemLocal.SoundWorldAt(0), a);
  EXPECT_EQ(soundSystemLocal.SoundWorldAt(1), c);
  soundDecoderInfo_t info = {};
  EXPECT_EQ(soundSystemLocal.GetSoundDecoderInfo(-1, info), -1);

  soundSystemLocal.Shutdown();
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_NE(kyTestEnv::common.warnings[0].find("Leaked 2 soundWorlds"), std::string::npos);
  // Start-up forgets leaked worlds; their owner frees them.
  soundSystemLocal.Init();
  EXPECT_EQ(soundSystemLocal.NumSoundWorlds(), 0);
  // Shutdown() only warned about these two and did not free them. They are deleted after Init()
  // has emptied the list, so neither the system nor the fixture's destructor meets them again.
  delete a;
  delete c;
}

TEST_F(SoundSystem, RestartShutsTheBackEndDownAndStartsTheChosenOneUnmuted) {
  Attach();
  Printed();
  // The attached back end goes down first. The driver started in its place cannot load its
  // library, so none is left, and yet the system must not stay muted.
  env.Run("s_restart\n");
  const std::string out = Printed();
  EXPECT_NE(out.find("Shutting down sound hardware\n"), std::string::npos);
  EXPECT_NE(out.find("------ Alsa Sound Initialization -----\n"), std::string::npos);
  EXPECT_EQ(soundSystemLocal.GetHardware(), nullptr);
  EXPECT_FALSE(soundSystemLocal.IsMuted());
  env.Run("s_noSound 0\n");
}

TEST_F(SoundSystem, CommandsCheckTheirArgumentsAndReloadUnmuted) {
  Printed();
  // testSound takes exactly one argument; with none or two it prints its usage and plays nothing.
  env.Run("testSound\ntestSound a b\nreloadSounds\nlistSoundDecoders\n");
  EXPECT_EQ(Printed(),
            "Usage: testSound <file>\nUsage: testSound <file>\nsound: changed sounds reloaded\n"
            "0 decoders\n0 waiting decoders\n0 active decoders\n0 kB decoder memory in 0 blocks\n");
  EXPECT_FALSE(soundSystemLocal.IsMuted());
  // Without a playing world testSound does nothing.
  env.Run("testSound beep\n");
  EXPECT_EQ(Printed(), "");
}

TEST_F(SoundSystem, WriteProtectedVariablesRefuseTheConsole) {
  Printed();
  env.Take();
  env.Run("s_realTimeDecoding 0\ns_loadSoundsOnDemand 1\n");
  // A refusal may arrive in either of the two outputs, so both are joined before comparing; both
  // were drained above.
  EXPECT_EQ(env.Take() + Printed(),
            "s_realTimeDecoding is write protected.\ns_loadSoundsOnDemand is write protected.\n");
  EXPECT_TRUE(s_realTimeDecoding.GetBool());
  EXPECT_FALSE(s_loadSoundsOnDemand.GetBool());
}

kySoundSample* Sample(const char* fileName, int channels, uint32_t rate, int objectSize, int memSize, int format,
                      bool defaulted, bool purged) {
  kySoundSample* s = new kySoundSample;
  s->name = fileName;
  s->fileName = fileName;
  s->objectInfo.channels = static_cast<uint16_t>(channels);
  s->objectInfo.samplesPerSec = rate;
  s->objectInfo.formatTag = static_cast<uint16_t>(format);
  s->objectSize = objectSize;
  s->objectMemSize = memSize;
  s->defaultSound = defaulted;
  s->purged = purged;
  return s;
}

TEST(SoundCommands, ListSoundsFiltersIgnoringCaseAndSumsOnlyLoadedSamples) {
  kySoundCache cache;
  EXPECT_EQ(cache.NumEntities(), 1024);
  // Slots 1, 3 and 4 stay empty and have to be skipped. The theme in slot 6 is loaded, but its
  // name lacks "guns", so it counts in none of the sums.
  cache.listCache[0] = Sample("sound/Guns/shot.wav", 1, 22050, 44100, 88200, 1, false, false);
  cache.listCache[2] = Sample("sound/guns/reload.ogg", 2, 44100, 88200, 30000, 3, true, true);
  cache.listCache[5] = Sample("sound/guns/click.wav", 1, 11025, 1000, 4096, 2, false, true);
  cache.listCache[6] = Sample("sound/music/theme.ogg", 2, 44100, 10, 10, 3, false, false);
  kyTestEnv::common.Clear();
  Sound_ListSounds(&cache, "GUNS");
  // Lengths divide by the rate in whole kHz: 44100 / 22 = 2004 ms and 1000 / 11 = 90 ms. Memory is
  // cut to whole units of 1024 bytes, 88200 giving 86 and 30000 giving 29. A sample both defaulted
  // and purged is marked only as defaulted. All three matches are counted, but the samples and
  // memory of the first alone are summed.
  EXPECT_EQ(kyTestEnv::common.printed,
            "   22kHz   2004ms    86kB  WAV sound/Guns/shot.wav\n"
            "ST 44kHz   2004ms    29kB  OGG sound/guns/reload.ogg (DEFAULTED)\n"
            "   11kHz     90ms     4kB  APM sound/guns/click.wav (PURGED)\n"
            "       3 total sounds\n"
            "   44100 total samples loaded\n"
            "      86 kB total memory used\n");
  kyTestEnv::common.Clear();
  Sound_ListSounds(nullptr, "");
  EXPECT_EQ(kyTestEnv::common.printed, "No sound.\n");
}

}  // namespace

namespace {

struct ShaderLookups : kyDeclManager {
  void Init() override {}
  void Shutdown() override {}
  void BeginLevelLoad() override {}
  void EndLevelLoad() override {}
  // Answers every request with the same shader and notes type, name and whether a default was
  // asked for, so the test can check the lookup and recognise the result.
  kyDecl* FindType(int type, const char* name, bool makeDefault) override {
    lookups.push_back(std::to_string(type) + " " + name + (makeDefault ? " default" : ""));
    return &shader;
  }
  kySoundShader shader;
  std::vector<std::string> lookups;
};

struct PlayedShaders final : kySoundWorld {
  void StopAllSounds() override {}
  void PlayShaderDirectly(const kySoundShader* s, int channel, int* lengthMs) override {
    shader = s;
    played.push_back(channel);
    lengthOut = lengthMs;
  }
  const kySoundShader* shader = nullptr;
  std::vector<int> played;
  // Starts as a marker that is not null and is never dereferenced, so a null found later proves
  // that the call passed null.
  int* lengthOut = reinterpret_cast<int*>(1);
};

TEST_F(SoundSystem, TestSoundPlaysTheNamedShaderOnTheWorldsChannelZero) {
  ShaderLookups decls;
  kyDeclManager* previous = declManager;
  declManager = &decls;
  PlayedShaders world;
  soundSystemLocal.SetPlayingSoundWorld(&world);
  env.Run("testSound sound/beep\n");
  // The world and the declaration manager live on this stack frame, so both global pointers are
  // put back before the checks and before the objects go.
  soundSystemLocal.SetPlayingSoundWorld(nullptr);
  declManager = previous;
  EXPECT_EQ(decls.lookups, (std::vector<std::string>{std::to_string(decls.GetDeclTypeHandles().sound) +
                                                     " sound/beep default"}));
  EXPECT_EQ(world.shader, &decls.shader);
  EXPECT_EQ(world.played, (std::vector<int>{0}));
  EXPECT_EQ(world.lengthOut, nullptr);
}

}  // namespace
