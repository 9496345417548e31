// Sound worlds over the memory back end: emitter numbers and recycling, channel choice on start,
// the completion check, volumes, time shifts, fades and the sound records of a demo.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/commands/CVarSystemLocal.h"
#include "framework/common/CommonLocal.h"
#include "framework/demo/DemoFile.h"
#include "sound/SoundCVars.h"
#include "sound/SoundCache.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystemLocal.h"
#include "sound/SoundWorldLocal.h"
#include "tests/sound/SoundDeclTestEnv.h"
#include "tests/sound/SoundFileTestEnv.h"
#include "tests/sound/TestAudioHardware.h"
#include "tests/support/DeclMemoryFiles.h"
#include "tests/support/TestRenderSystem.h"

namespace {

// The render system's demo report switch, which the sound world reads by name.
kyCVar r_showDemo("r_showDemo", "0", CVF_BOOL, "report reads and writes to the demo file");

using namespace soundFixtures;

// Gives each test a world of its own with one emitter, which gets number 1, and two waves of known
// length for shaders to name. Shaders made by Shader() are started on the emitter, and the tests
// then look straight into its channels. The sound clock stands still until a test moves
// device.clockBlock and calls AsyncUpdate(), so start times can be compared exactly.
class SoundWorld : public SoundDeclTest {
protected:
  SoundWorld() {
    for (kyCVar* c : {&s_showStartSound, &s_quadraticFalloff, &s_useOcclusion, &s_maxLowPrioritySounds,
                      &s_constantAmplitude, &r_showDemo}) {
      env.Use(*c);
    }
    decls.AddFile("s/a.wav", Wave(1, 44100, Tone(44100, 1, 44100)));  // 1000 ms mono
    decls.AddFile("s/b.wav", Wave(2, 44100, Tone(4410, 2, 44100)));   // 100 ms stereo
    // The world is made through the interface but kept as its local type, since the tests need
    // members such as listenerPos and pause44kHz.
    world = static_cast<kySoundWorldLocal*>(soundSystemLocal.AllocSoundWorld(nullptr));
    emitter = static_cast<kySoundEmitterLocal*>(world->AllocSoundEmitter());
  }
  // Runs before the base fixture is taken down, so the world is freed while the objects it depends
  // on still exist.
  ~SoundWorld() override { soundSystemLocal.FreeSoundWorld(world); }
  int Active() const { return emitter->ActiveChannels().Num(); }
  int Now() const { return soundSystemLocal.GetCurrent44kHzTime(); }

  kySoundWorldLocal* world = nullptr;
  kySoundEmitterLocal* emitter = nullptr;
};

TEST_F(SoundWorld, EmitterNumbersStartAtOneAndFreedOnesAreRecycled) {
  EXPECT_EQ(emitter->Index(), 1);
  // Number 0 belongs to no emitter, and negative numbers count as none either: both give null. A
  // number past the end of the table is an error and throws.
  EXPECT_EQ(world->EmitterForIndex(0), nullptr);
  EXPECT_EQ(world->EmitterForIndex(-1), nullptr);
  EXPECT_EQ(world->EmitterForIndex(1), emitter);
  EXPECT_THROW(world->EmitterForIndex(2), kyException);
  kySoundEmitter* second = world->AllocSoundEmitter();
  EXPECT_EQ(second->Index(), 2);
  // Free(true) gives the slot up at once, so the next allocation returns the same object under the
  // same number. A pointer kept from before would then refer to someone else's emitter.
  emitter->Free(true);
  EXPECT_EQ(world->AllocSoundEmitter(), emitter);  // the freed slot comes back first
  emitter->Free(false);
  // The first Free(false) already marked the emitter as going, so this second one only earns a
  // warning.
  emitter->Free(false);
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("Tried to free a dead sound emitter"), std::string::npos);
}

TEST_F(SoundWorld, StartSoundChoosesChannelNumbers) {
  kySoundShader* tone = Shader("tone", "s/a.wav");
  kySoundShader* once = Shader("once", "playonce s/a.wav");
  ASSERT_EQ(tone->GetNumEntries(), 1);
  // StartSound() takes the first and last channel number it may use and returns the sound's length
  // in milliseconds, or 0 if nothing was started.
  EXPECT_EQ(emitter->StartSound(tone, 3, 3, 0.0f, 0), 1000);
  EXPECT_EQ(emitter->StartSound(tone, 3, 3, 0.0f, 0), 1000);
  EXPECT_EQ(Active(), 1) << "a second start on a numbered channel overrides the first";
  for (int i = 0; i < 3; i++) EXPECT_EQ(emitter->StartSound(tone, 0, 0, 0.0f, 0), 1000);
  EXPECT_EQ(Active(), 4) << "anonymous sounds play together";
  // On StopSound() number 0 means every channel, numbered and anonymous alike.
  emitter->StopSound(0);
  EXPECT_EQ(Active(), 0);

  emitter->StartSound(tone, 1, 1, 0.0f, 0);
  emitter->StartSound(tone, 2, 2, 0.0f, 0);
  // Numbers 1 and 2 are taken, so the range 1 to 3 yields 3. With all three busy a range refuses
  // the sound, unlike a single number, which replaces what plays there.
  EXPECT_EQ(emitter->StartSound(tone, 1, 3, 0.0f, 0), 1000);
  EXPECT_EQ(emitter->ActiveChannels()[2]->channelNum, 3);
  EXPECT_EQ(emitter->StartSound(tone, 1, 3, 0.0f, 0), 0) << "every number of the range is busy";
  emitter->StopSound(0);
  EXPECT_EQ(emitter->StartSound(tone, 0, 3, 0.0f, 0), 0) << "a range never hands out number 0";
  EXPECT_EQ(Active(), 0);

  EXPECT_EQ(emitter->StartSound(once, 0, 0, 0.0f, 0), 1000);
  // A playonce shader that is still playing on the emitter is not started a second time, even on
  // the anonymous channel.
  EXPECT_EQ(emitter->StartSound(once, 0, 0, 0.0f, 0), 0);
  emitter->StopSound(0);
  // Fills every channel the emitter has. The start after that fails quietly, and says why only
  // while s_showStartSound is on.
  for (int i = 0; i < kySoundEmitterLocal::SOUND_MAX_CHANNELS; i++) ASSERT_GT(emitter->StartSound(tone, 0, 0, 0, 0), 0);
  s_showStartSound.SetBool(true);
  EXPECT_EQ(emitter->StartSound(tone, 0, 0, 0.0f, 0), 0);
  EXPECT_NE(kyTestEnv::common.printed.find("no channels available\n"), std::string::npos);
  s_showStartSound.SetBool(false);

  emitter->StopSound(0);
  // The wave has 4410 frames of two channels: 4410 / 44.1 = 100 ms. Counting its 8820 samples
  // would give 200.
  EXPECT_EQ(emitter->StartSound(Shader("stereo", "s/b.wav"), 0, 0, 0.0f, 0), 100) << "frames, not samples";
  EXPECT_EQ(emitter->StartSound(nullptr, 0, 0, 0.0f, 0), 0);
  // A range whose first number is above its last starts nothing.
  EXPECT_EQ(emitter->StartSound(tone, 2, 1, 0.0f, 0), 0);
}

TEST_F(SoundWorld, ModifyOrsFlagsAndSetChannelOffsetMovesBothPositions) {
  emitter->StartSound(Shader("tone", "minDistance 2 s/a.wav"), 5, 5, 0.0f, 0);
  kySoundParms change = {};
  change.knownArea = -1;
  // The two changes each bring one flag, and both are set at the end, so a change can add flags
  // but not take one away.
  change.soundShaderFlags = SSF_GLOBAL;
  emitter->ModifySound(5, &change);
  change.soundShaderFlags = SSF_PRIVATE_SOUND;
  emitter->ModifySound(5, &change);
  const kySoundParms* parms = emitter->GetSoundParms(5);
  EXPECT_EQ(parms->soundShaderFlags, SSF_GLOBAL | SSF_PRIVATE_SOUND);
  // The change left minDistance at zero, which means not given, so the shader's 2 stays in force.
  EXPECT_FLOAT_EQ(parms->minDistance, 2.0f) << "zero fields are not given";
  emitter->SetChannelOffset(5, 1234);
  EXPECT_EQ(emitter->ActiveChannels()[0]->playPosition, 1234);
  EXPECT_EQ(emitter->ActiveChannels()[0]->previousPlayPosition, 1234);
}

TEST_F(SoundWorld, FreeWhilePlayingCutsTheLoopOnceTheOneShotEnds) {
  emitter->StartSound(Shader("loop", "looping s/a.wav"), 1, 1, 0.0f, 0);
  emitter->StartSound(Shader("shot", "s/b.wav"), 2, 2, 0.0f, 0);
  emitter->Free(false);
  // The sound clock has not moved, so the one-shot is still playing and the emitter waits for it.
  // The loop never ends by itself and cannot be waited for; it is cut when the last one-shot is
  // done.
  world->ForegroundUpdate(Now());
  EXPECT_EQ(emitter->removeStatus, REMOVE_STATUS_WAITSAMPLEFINISHED);
  EXPECT_EQ(Active(), 2);
  // 4410 frames are the whole 100 ms of the wave, so the next update finds the one-shot finished
  // without any real time passing.
  emitter->SetChannelOffset(2, 4410);  // the one-shot's end
  world->ForegroundUpdate(Now());
  EXPECT_EQ(emitter->removeStatus, REMOVE_STATUS_READY);
  EXPECT_EQ(Active(), 0);
  EXPECT_FALSE(emitter->CurrentlyPlaying());
}

TEST_F(SoundWorld, VolumeFallsOffWithDistanceAndPrivacy) {
  // The world's listener has number 0; an emitter of listener 1 is heard from its distance, which
  // the occlusion measures to within 0.2 %.
  const struct {
    const char* flags;
    bool quadratic;
    float distance;  // metres
    int listenerId;  // the emitter's
    float expected;
  } cases[] = {
      {"", false, 1.0f, 1, 1.0f},        {"", false, 6.0f, 1, 0.5f},        {"", true, 6.0f, 1, 0.25f},
      {"", false, 10.1f, 1, 0.0f},       {"", false, 20.0f, 0, 1.0f},       {"global", false, 20.0f, 1, 1.0f},
      {"private", false, 1.0f, 7, 0.0f}, {"private", false, 1.0f, 0, 1.0f}, {"antiPrivate", false, 1.0f, 7, 1.0f},
      {"antiPrivate", false, 1.0f, 0, 0.0f},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    s_quadraticFalloff.SetBool(c.quadratic);
    // Each case gets a shader name of its own, v0, v1 and so on, because the flags are part of the
    // shader's text.
    kySoundShader* shader = Shader("v" + std::to_string(n++), std::string("minDistance 2 maxDistance 10 ") + c.flags + " s/a.wav");
    kySoundParms parms = {};
    parms.knownArea = -1;
    // The listener has number 0; an emitter of another listener is heard from its distance.
    emitter->UpdateEmitter(kyVec3(c.distance / 0.0254f, 0, 0), c.listenerId, &parms);
    emitter->StartSound(shader, 1, 1, 0.0f, 0);
    // Works out the emitter's distance from the listener, which ComputeVolume() then uses, so it
    // has to come first.
    emitter->Spatialize(world->listenerPos, 0, nullptr);
    kySoundChannel* channel = emitter->ActiveChannels()[0];
    EXPECT_NEAR(channel->ComputeVolume(emitter, channel->start44kHzTime), c.expected, 1e-3f);
    emitter->StopSound(0);
  }
  kySoundShader* far = Shader("far", "minDistance 2 maxDistance 10 s/a.wav");
  kySoundParms parms = {};
  // Turns the falloff around: at 3 m, within the minimum and maximum distance, the sound is silent
  // because it is nearer than 5 m.
  parms.farDistance = 5.0f;
  parms.knownArea = -1;
  emitter->UpdateEmitter(kyVec3(3 / 0.0254f, 0, 0), 1, &parms);
  emitter->StartSound(far, 1, 1, 0.0f, 0);
  emitter->Spatialize(world->listenerPos, 0, nullptr);
  EXPECT_EQ(emitter->ActiveChannels()[0]->ComputeVolume(emitter, Now()), 0.0f) << "nearer than farDistance";
}

TEST_F(SoundWorld, FadesRampAndAnIdenticalRequestDoesNotRestart) {
  emitter->StartSound(Shader("tone", "s/a.wav"), 1, 1, 0.0f, SSF_GLOBAL);
  kySoundChannel* channel = emitter->ActiveChannels()[0];
  emitter->FadeSound(1, -6.0f, 1.0f);
  // A copy, so the later request can be compared with the fade as it first stood.
  const kySoundFade fade = channel->channelFade;
  // One second of fade spans 44000 samples, 44 for each millisecond. The ramp is linear in
  // decibels, so halfway to -6 dB it stands at -3 dB.
  EXPECT_EQ(fade.fadeEnd44kHz - fade.fadeStart44kHz, 44000);
  EXPECT_FLOAT_EQ(fade.FadeDbAt44kHz(fade.fadeStart44kHz + 22000), -3.0f);
  // Moves the sound clock on, so that a fade restarted by the same request would show a later
  // start.
  device.clockBlock += 4;
  soundSystemLocal.AsyncUpdate(0);
  emitter->FadeSound(1, -6.0f, 1.0f);
  EXPECT_EQ(channel->channelFade.fadeStart44kHz, fade.fadeStart44kHz);
  // Lies past the end of the channel's fade, which is then constant. The ratio below therefore
  // shows the class fade alone.
  const int late = fade.fadeEnd44kHz + 8192;
  const float before = channel->ComputeVolume(emitter, late);
  world->FadeSoundClasses(0, -12.0f, 0.0f);
  EXPECT_NEAR(channel->ComputeVolume(emitter, late) / before, soundSystemLocal.DBToScale(-12.0f), 1e-4f);
  // Sound classes run from 0 to 3; numbers on either side raise an error instead of reaching past
  // the table.
  EXPECT_THROW(world->FadeSoundClasses(4, 0.0f, 0.0f), kyException);
  EXPECT_THROW(world->FadeSoundClasses(-1, 0.0f, 0.0f), kyException);
}

TEST_F(SoundWorld, GameTimeJumpsAndPauseMoveStartTimes) {
  emitter->StartSound(Shader("tone", "looping s/a.wav"), 1, 1, 0.0f, 0);
  kySoundChannel* channel = emitter->ActiveChannels()[0];
  const int start = channel->start44kHzTime;
  world->PlaceListener(kyVec3(0, 0, 0), mat3_identity, 0, 500);
  EXPECT_EQ(channel->start44kHzTime, start) << "exactly 500 ms is no jump";
  // From 500 to 1001 are 501 ms, just over the limit of 500, so this counts as a jump. The start
  // moves back by 501 * 44.1 = 22094 samples, as if the sound had played through the skipped time.
  world->PlaceListener(kyVec3(0, 0, 0), mat3_identity, 0, 1001);
  EXPECT_EQ(channel->start44kHzTime, start - 22094);
  world->Pause();
  world->PlaceListener(kyVec3(100, 0, 0), mat3_identity, 0, 1100);
  EXPECT_FLOAT_EQ(world->GetListenerOrigin().x, 0.0f) << "a paused world keeps its listener";
  world->Pause();
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("already paused"), std::string::npos);
  device.clockBlock += 10;
  // The mix clock moves with the back end's blocks.
  soundSystemLocal.AsyncUpdate(0);
  // Taken before UnPause(), which ends the pause this is measured from. The start time then moves
  // forward by the same amount, so the sound goes on where it was paused.
  const int paused = Now() - world->pause44kHz;
  world->UnPause();
  EXPECT_EQ(channel->start44kHzTime, start - 22094 + paused);
  EXPECT_FALSE(world->IsPaused());
}

TEST_F(SoundWorld, LowPriorityLimitStopsTheOldest) {
  s_maxLowPrioritySounds.SetInteger(2);
  kySoundShader* low = Shader("low", "lowPriority s/a.wav");
  // The third start exceeds the limit of two and costs channel 1 its sound, which leaves channels
  // 2 and 3 in that order.
  for (int i = 1; i <= 3; i++) emitter->StartSound(low, i, i, 0.0f, 0);
  ASSERT_EQ(Active(), 2);
  EXPECT_EQ(emitter->ActiveChannels()[0]->channelNum, 2);
  EXPECT_EQ(world->NumLowPriorityChannels(), 2);
}

// Plays every sound record of a demo file into a world: the error a record raised, or "".
std::string ReplayDemo(kySoundWorldLocal* into, const char* path) {
  kyDemoFile demo;
  if (!demo.OpenForReading(path)) return std::string("cannot open ") + path;
  int token = 0;
  try {
    while (demo.ReadInt(token) && token == DEMO_SOUND) into->ProcessDemoCommand(&demo);
  } catch (const kyException& e) {
    // Replay ends at the first bad record; whatever the records before it did to the world stays.
    return e.GetError();
  }
  return "";
}

// A demo is outside input: emitter numbers it names are checked against the table.
TEST_F(SoundWorld, DemoRecordsPlayBackAndBadEmitterNumbersAreErrors) {
  // Declared before the recording, since a demo names its shader by text and the replay looks that
  // name up.
  kySoundShader* tone = Shader("tone", "s/a.wav");
  emitter->Free(true);  // the recording takes emitter 1 again
  {
    kyDemoFile demo;
    ASSERT_TRUE(demo.OpenForWriting("demos/s.demo"));
    // Recording has to begin before the emitter is allocated, or the demo would update an emitter
    // it never announced. The world's state is written as well, as the SCMD_STATE line expected
    // below shows.
    world->StartWritingDemo(&demo);
    kySoundEmitter* e = world->AllocSoundEmitter();
    kySoundParms parms = {};
    parms.knownArea = -1;
    e->UpdateEmitter(kyVec3(1, 2, 3), 4, &parms);
    e->StartSound(tone, 2, 2, 0.0f, 0);
    e->FadeSound(2, -6.0f, 1.0f);
    e->StopSound(2);
    e->Free(true);
    world->StopWritingDemo();
    demo.Close();
  }
  kySoundWorldLocal* replay = static_cast<kySoundWorldLocal*>(soundSystemLocal.AllocSoundWorld(nullptr));
  replay->Pause();
  cvarSystem = &cvarSystemLocal;  // the registry that holds the report switch
  r_showDemo.SetBool(true);
  ASSERT_EQ(ReplayDemo(replay, "demos/s.demo"), "");
  r_showDemo.SetBool(false);
  const std::string printed = kyTestEnv::common.printed;
  for (const char* line : {"SCMD_STATE\n", "SCMD_ALLOC_EMITTER: 1\n", "SCMD_UPDATE: 1\n", "SCMD_START: test/tone\n",
                           "SCMD_FADE: 1\n", "SCMD_STOP: 1\n", "SCMD_FREE: 1\n"}) {
    EXPECT_NE(printed.find(line), std::string::npos) << line;
  }
  // The table holds the unused number 0 and the replayed emitter 1.
  EXPECT_EQ(replay->NumEmitters(), 2);
  EXPECT_EQ(static_cast<kySoundEmitterLocal*>(replay->EmitterForIndex(1))->removeStatus, REMOVE_STATUS_READY);

  for (int command : {SCMD_FREE, SCMD_UPDATE, SCMD_START, SCMD_MODIFY, SCMD_STOP, SCMD_FADE, SCMD_ALLOC_EMITTER}) {
    // The table has two entries, so these are the reserved number, one below the range and one
    // well past its end.
    for (int index : {0, -1, 5}) {
      SCOPED_TRACE(std::to_string(command) + " " + std::to_string(index));
      kyDemoFile hostile;
      ASSERT_TRUE(hostile.OpenForWriting("demos/h.demo"));
      hostile.WriteInt(command);
      hostile.WriteInt(index);
      // A start record carries the shader's name right after the emitter number, so the name has
      // to be in place for the record to be well formed.
      if (command == SCMD_START) hostile.WriteHashString("test/tone");
      // Padding for whatever fields a record reads next, so that the emitter number is at fault
      // and not an early end of the file.
      for (int i = 0; i < 20; i++) hostile.WriteInt(0);
      hostile.Close();
      ASSERT_TRUE(hostile.OpenForReading("demos/h.demo"));
      try {
        replay->ProcessDemoCommand(&hostile);
        // Reached only when the record was accepted. The failure is not fatal, so the remaining
        // commands and numbers are still tried.
        ADD_FAILURE() << "no error";
      } catch (const kyException& e) {
        EXPECT_NE(std::string(e.GetError()).find("bad emitter number"), std::string::npos);
      }
    }
  }
  soundSystemLocal.FreeSoundWorld(replay);
}

// One area holding every point, found slowly.
class kySlowRenderWorld final : public kyTestRenderWorld {
public:
  int PointInArea(const kyVec3&) const override {
    std::this_thread::sleep_for(std::chrono::milliseconds(SLEEP_MS));
    return 0;
  }
  static constexpr int SLEEP_MS = 6;
};

// The per-frame update of the playing emitters, which looks up each one's area, counts in the
// frame's sound time (the "snd:" figure of com_speeds).
TEST_F(SoundWorld, TheEmittersUpdateCountsInTheFramesSoundTime) {
  // Declared before the world that uses it, which is freed at the end of the test while this still
  // exists.
  kySlowRenderWorld render;
  kySoundWorldLocal* slow = static_cast<kySoundWorldLocal*>(soundSystemLocal.AllocSoundWorld(&render));
  kySoundEmitter* e = slow->AllocSoundEmitter();
  kySoundParms parms = {};
  e->UpdateEmitter(kyVec3(100, 0, 0), 1, &parms);
  // The emitter is 100 * 0.0254 = 2.54 m away, well inside the 40 m, so it is audible and its area
  // has to be looked up.
  e->StartSound(Shader("near", "minDistance 1 maxDistance 40 s/a.wav"), 1, 1, 0.0f, 0);
  const int before = commonLocal.frameTimes.soundMsec;
  slow->PlaceListener(kyVec3(0, 0, 0), mat3_identity, 0, 16);
  // The counter is shared and keeps adding up, hence the difference. One millisecond is allowed
  // for rounding.
  EXPECT_GE(commonLocal.frameTimes.soundMsec - before, kySlowRenderWorld::SLEEP_MS - 1);
  soundSystemLocal.FreeSoundWorld(slow);
}

// What a replay must rebuild of an emitter: where it is, for whom, and each channel's sound with
// its parameters, place, fade and times (the replay runs at the recording's sound time).
void ExpectSameEmitter(const kySoundEmitterLocal& want, const kySoundEmitterLocal& got) {
  EXPECT_EQ(got.origin, want.origin);
  EXPECT_EQ(got.listenerId, want.listenerId);
  EXPECT_EQ(got.removeStatus, want.removeStatus);
  // Stops this helper when the counts differ, as the loop indexes both lists by the same number.
  ASSERT_EQ(got.ActiveChannels().Num(), want.ActiveChannels().Num());
  for (int i = 0; i < want.ActiveChannels().Num(); i++) {
    const kySoundChannel& w = *want.ActiveChannels()[i];
    const kySoundChannel& g = *got.ActiveChannels()[i];
    SCOPED_TRACE(w.channelNum);
    EXPECT_EQ(g.channelNum, w.channelNum);
    EXPECT_EQ(g.soundShader, w.soundShader);
    EXPECT_EQ(g.parms.minDistance, w.parms.minDistance);
    EXPECT_EQ(g.parms.maxDistance, w.parms.maxDistance);
    EXPECT_EQ(g.parms.volume, w.parms.volume);
    EXPECT_EQ(g.parms.soundShaderFlags, w.parms.soundShaderFlags);
    EXPECT_EQ(g.start44kHzTime, w.start44kHzTime);
    EXPECT_EQ(g.playPosition, w.playPosition);
    EXPECT_EQ(g.channelFade.fadeStart44kHz, w.channelFade.fadeStart44kHz);
    EXPECT_EQ(g.channelFade.fadeEnd44kHz, w.channelFade.fadeEnd44kHz);
    EXPECT_EQ(g.channelFade.fadeEndVolume, w.channelFade.fadeEndVolume);
  }
}

// Sounds start, move, change, fade and one stops while a demo records; playing the demo into a
// fresh world leaves its emitter as the recorded one was.
TEST_F(SoundWorld, ADemoReplaysTheEmitterCallsItRecorded) {
  kySoundShader* tone = Shader("tone", "s/a.wav");
  kySoundShader* loop = Shader("loop", "looping s/a.wav");
  // Frees number 1, so that the recording's emitter takes it and the replay has the same number of
  // emitters to compare.
  emitter->Free(true);
  kyDemoFile demo;
  ASSERT_TRUE(demo.OpenForWriting("demos/r.demo"));
  world->StartWritingDemo(&demo);
  kySoundEmitterLocal* e = static_cast<kySoundEmitterLocal*>(world->AllocSoundEmitter());
  kySoundParms parms = {};
  parms.minDistance = 2.0f;
  parms.maxDistance = 30.0f;
  parms.volume = -3.0f;
  e->UpdateEmitter(kyVec3(10, 20, 30), 4, &parms);
  e->StartSound(loop, 1, 1, 0.25f, 0);
  e->StartSound(tone, 2, 2, 0.0f, SSF_UNCLAMPED);
  e->StartSound(tone, 3, 3, 0.5f, 0);
  // Changes the volume and flags of channel 1 only. Channel 2 keeps the emitter's -3 dB, so a
  // replay that applied the change to the whole emitter would be noticed.
  kySoundParms louder = parms;
  louder.volume = 2.0f;
  louder.soundShaderFlags = SSF_NO_DUPS;
  e->ModifySound(1, &louder);
  e->FadeSound(2, -12.0f, 0.5f);
  e->StopSound(3);
  e->UpdateEmitter(kyVec3(-5, 6, 7), 4, &parms);
  world->StopWritingDemo();
  demo.Close();

  // The device's clock has not moved since the recording, which is why start and fade times can be
  // expected to match exactly.
  kySoundWorldLocal* replay = static_cast<kySoundWorldLocal*>(soundSystemLocal.AllocSoundWorld(nullptr));
  ASSERT_EQ(ReplayDemo(replay, "demos/r.demo"), "");
  ASSERT_EQ(replay->NumEmitters(), world->NumEmitters());
  ExpectSameEmitter(*e, *static_cast<kySoundEmitterLocal*>(replay->EmitterForIndex(e->Index())));
  EXPECT_EQ(e->ActiveChannels().Num(), 2) << "the stopped one is gone";
  soundSystemLocal.FreeSoundWorld(replay);
}

}  // namespace

namespace {

// Decoders hold their sample from their first decode on; before it they wait.
TEST_F(SoundWorld, DecoderWalkAndListingFollowTheChannelsThatDecode) {
  // The decoder walk and the console listing look at the playing world only, so without this they
  // would find nothing.
  soundSystemLocal.SetPlayingSoundWorld(world);
  kySoundShader* tone = Shader("tone", "s/a.wav");
  emitter->StartSound(tone, 1, 1, 0.0f, 0);
  emitter->StartSound(tone, 2, 2, 0.0f, 0);
  kySoundChannel* decoding = emitter->ActiveChannels()[1];
  float out[64];
  kySoundSample* sample = decoding->leadinSample;
  // Only the second channel decodes; the first stays waiting, which gives the walk one decoder to
  // skip and one to report.
  decoding->decoder->Decode(sample, sample->objectInfo, static_cast<kyStreamingAudioSample*>(sample->hardwareSample),
                            0, 64, out);
  // The channel's place in the emitter's array, taken by pointer difference, since it need not
  // equal the channel number.
  const int slot = static_cast<int>(decoding - emitter->channels);
  soundDecoderInfo_t info = {};
  // A result is the emitter's number times 32 plus the channel's slot, so emitter 1 starts at 32.
  // The search begins after the index passed in, any negative one meaning from the start, and
  // returns -1 when no further decoder is found.
  EXPECT_EQ(soundSystemLocal.GetSoundDecoderInfo(-5, info), 32 + slot);
  EXPECT_STREQ(info.name, "s/a.wav");
  EXPECT_STREQ(info.format, "WAV");
  EXPECT_EQ(info.num44kHzSamples, 44100);
  EXPECT_EQ(soundSystemLocal.GetSoundDecoderInfo(31, info), 32 + slot) << "31 goes on at emitter 1, channel 0";
  EXPECT_EQ(soundSystemLocal.GetSoundDecoderInfo(32 + slot, info), -1);

  kyTestEnv::common.Clear();
  env.Run("listSoundDecoders\n");
  const std::string printed = kyTestEnv::common.printed;
  EXPECT_NE(printed.find("  0 waiting WAV: s/a.wav\n"), std::string::npos) << printed;
  EXPECT_NE(printed.find("  0 decoding "), std::string::npos) << printed;
  EXPECT_NE(printed.find("2 decoders\n1 waiting decoders\n1 active decoders\n"), std::string::npos) << printed;
  soundSystemLocal.SetPlayingSoundWorld(nullptr);
  EXPECT_EQ(soundSystemLocal.GetSoundDecoderInfo(-1, info), -1);
}

}  // namespace
