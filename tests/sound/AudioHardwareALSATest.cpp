// The ALSA back end over the real library without a sound card: the library's file PCM writes
// what the back end plays to a wave file that the tests read back, and a PCM of the test's
// .asoundrc feeds the microphone from a file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/SoundCache.h"
#include "sound/StreamingAudioSample.h"
#include "sound/SoundShader.h"
#include "sound/SoundWorldLocal.h"
#include "tests/sound/BackEndTestRig.h"
#include "tests/sound/SoundDeclTestEnv.h"
#include "tests/sound/SoundFixtures.h"
#include "tests/sound/WaveReadback.h"
#include "tests/support/ScratchDir.h"

extern kyCVar timescale;

namespace {

constexpr double BLOCK_MS = 92.87982177734375;

// The folder the library's configuration is read from, made once for the whole program before
// the library is first opened: HOME points at it, its .asoundrc names the microphone PCM and
// turns the default PCM into one that cannot open, so that no test ever reaches a real card.
const std::string& AlsaHome() {
  static const std::string home = [] {
    const std::string folder = kyScratchDirForRun("zektalsa");
    std::ofstream(folder + "/.asoundrc") << "pcm.!default { type hw card 97 }\n"
                                            "pcm.zektmic { type file slave.pcm null file \"/dev/null\" format raw "
                                            "infile \""
                                         << folder << "/mic.raw\" }\n";
    setenv("HOME", folder.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    return folder;
  }();
  return home;
}

class AlsaOutput : public ::testing::Test {
protected:
  AlsaOutput() {
    AlsaHome();
    wavePath = scratch.Path("out.wav");
    s_alsa_pcm.SetString(("file:FILE=" + wavePath + ",FORMAT=wav").c_str());
    s_noMic.SetBool(true);
    rig.Take();
  }
  // Stops the back end so that the library writes the wave file's lengths.
  void Stop() { soundSystemLocal.ShutdownHW(); }

  kyScratchDir scratch{"zektwave"};
  std::string wavePath;
  kyBackEndTestRig rig;
};

TEST_F(AlsaOutput, WithoutACardTheDefaultPCMFailsToOpenAndSoundIsSwitchedOff) {
  s_alsa_pcm.SetString("default");
  EXPECT_FALSE(rig.Start());
  const std::string out = rig.Take();
  for (const char* line : {"------ Alsa Sound Initialization -----\n", "dlopen(libasound.so.2)\n",
                           "asoundlib version: ", "snd_pcm_open SND_PCM_STREAM_PLAYBACK 'default' failed: ",
                           "sound subsystem disabled", "dlclose\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
  }
  EXPECT_TRUE(s_noSound.GetBool());
  EXPECT_EQ(soundSystemLocal.GetHardware(), nullptr);
}

TEST_F(AlsaOutput, ALibraryThatCannotBeLoadedGivesUp) {
  s_alsa_lib.SetString(scratch.Path("none.so").c_str());
  EXPECT_FALSE(rig.Start());
  const std::string out = rig.Take();
  EXPECT_NE(out.find("dlopen(" + scratch.Path("none.so") + ") failed: "), std::string::npos) << out;
  EXPECT_NE(out.find("sound subsystem disabled"), std::string::npos) << out;
  EXPECT_TRUE(s_noSound.GetBool());
}

// Whole silent blocks at the clock's pace: one for the first step, one for each block the clock
// enters, none for a step inside the same block.
TEST_F(AlsaOutput, WritesOneWholeSilentBlockForEachBlockTheClockEnters) {
  struct speakerCase_t {
    int speakers;
    const char* mixBuffer;
  };
  for (const speakerCase_t& c : {speakerCase_t{2, "allocated a mix buffer of 16384 bytes\n"},
                                 speakerCase_t{6, "allocated a mix buffer of 49152 bytes\n"}}) {
    SCOPED_TRACE(c.speakers);
    s_numberOfSpeakers.SetInteger(c.speakers);
    ASSERT_TRUE(rig.Start());
    const std::string out = rig.Take();
    EXPECT_NE(out.find("opened Alsa PCM device file:FILE=" + wavePath + ",FORMAT=wav for playback\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("device buffer size: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.mixBuffer), std::string::npos) << out;
    EXPECT_NE(out.find("disabled (s_noMic 1)\n"), std::string::npos) << out;

    rig.Update();
    rig.Update();  // same block: nothing more
    rig.Steps(9, BLOCK_MS);
    Stop();
    const waveFile_t wave = ReadWave(wavePath);
    EXPECT_EQ(wave.channels, c.speakers);
    EXPECT_EQ(wave.rate, 44100);
    EXPECT_EQ(wave.samples.size(), static_cast<size_t>(10 * 4096 * c.speakers));
    EXPECT_EQ(Peak(wave.samples, 1, 0), 0);
  }
}

TEST_F(AlsaOutput, AToneComesOutAtItsFrequencyAndLevelAndSwapsSidesWhenReversed) {
  struct toneCase_t {
    bool reverse;
    unsigned mask;  // the speakers the voice plays on
    int loud[2];    // the peak expected on each side
  };
  for (const toneCase_t& c : {toneCase_t{false, 3u, {8000, 8000}}, toneCase_t{false, 1u, {8000, 0}},
                              toneCase_t{true, 1u, {0, 8000}}}) {
    SCOPED_TRACE(c.mask + (c.reverse ? 10 : 0));
    s_reverse.SetBool(c.reverse);
    rig.net.tonePeak = 8000.0f;
    rig.net.toneSpeakers = c.mask;
    rig.net.toneFrame = 0;
    ASSERT_TRUE(rig.Start());
    rig.Update();
    rig.Steps(9, BLOCK_MS);
    Stop();
    const waveFile_t wave = ReadWave(wavePath);
    ASSERT_EQ(wave.samples.size(), static_cast<size_t>(10 * 4096 * 2));
    const double seconds = 10 * 4096 / 44100.0;
    for (int side = 0; side < 2; side++) {
      const int peak = Peak(wave.samples, 2, side);
      if (c.loud[side]) {
        EXPECT_NEAR(peak, c.loud[side], 10) << side;
        EXPECT_NEAR(ZeroCrossings(wave.samples, 2, side), 2 * 1000 * seconds, 3) << side;
      } else {
        EXPECT_EQ(peak, 0) << side;
      }
    }
  }
}

TEST_F(AlsaOutput, RestartClosesEverythingAndOpensAgain) {
  ASSERT_TRUE(rig.Start());
  rig.Take();
  soundSystemLocal.Restart();
  const std::string out = rig.Take();
  const size_t shutdown = out.find("----------- Alsa Shutdown ------------\n");
  ASSERT_NE(shutdown, std::string::npos) << out;
  const size_t closePcm = out.find("close pcm\n", shutdown);
  const size_t unload = out.find("dlclose\n", closePcm);
  const size_t reopen = out.find("opened Alsa PCM device", unload);
  EXPECT_NE(closePcm, std::string::npos) << out;
  EXPECT_NE(unload, std::string::npos) << out;
  EXPECT_NE(reopen, std::string::npos) << out;
  EXPECT_NE(soundSystemLocal.GetHardware(), nullptr);
}

TEST_F(AlsaOutput, AnswersOfABackEndWithoutDevicesOfItsOwn) {
  s_numberOfSpeakers.SetInteger(2);
  ASSERT_TRUE(rig.Start());
  kyAudioHardware* hardware = soundSystemLocal.GetHardware();
  const soundLevelMeterImage_t meter = hardware->GetLevelMeterImage(0, true);
  EXPECT_EQ(meter.width, 0);
  EXPECT_EQ(meter.height, 0);
  EXPECT_EQ(meter.pixels, nullptr);
  EXPECT_EQ(meter.reserved[0], 0);
  EXPECT_EQ(meter.reserved[1], 0);
  EXPECT_TRUE(hardware->SupportsSpeakerCount(2));
  EXPECT_FALSE(hardware->SupportsSpeakerCount(6));
  soundDeviceList_t devices;
  hardware->ListDevices(false, devices);
  hardware->ListDevices(true, devices);
  EXPECT_EQ(devices.Num(), 0);
  waveformatex_t format = {};
  format.formatTag = 3;
  kyAudioSample* sample = hardware->AllocSample(format, 0);
  EXPECT_NE(dynamic_cast<kyStreamingAudioSample*>(sample), nullptr);
  delete sample;
}

// The microphone PCM reads its file: the samples reach voice chat in order while capture is on,
// and are still read, and dropped, after it stops.
TEST_F(AlsaOutput, TheMicrophoneDeliversItsFileInOrderWhileCaptureIsOn) {
  std::vector<int16_t> ramp(60000);
  for (size_t i = 0; i < ramp.size(); i++) {
    ramp[i] = static_cast<int16_t>(i - 30000);
  }
  std::ofstream(AlsaHome() + "/mic.raw", std::ios::binary)
      .write(reinterpret_cast<const char*>(ramp.data()), static_cast<std::streamsize>(ramp.size() * 2));
  s_noMic.SetBool(false);
  s_alsa_pcm.SetString("zektmic");  // with s_alsa_mic empty, capture opens the playback name
  s_alsa_mic.SetString("");
  ASSERT_TRUE(rig.Start());
  const std::string out = rig.Take();
  EXPECT_NE(out.find("microphone initialized\n"), std::string::npos) << out;

  soundSystemLocal.StartVoiceCapture();
  for (int i = 0; i < 4 && rig.net.captured.size() < 8000; i++) {
    rig.Steps(1, BLOCK_MS);
  }
  const size_t whileOn = rig.net.captured.size();
  ASSERT_GT(whileOn, 0u);
  ASSERT_LE(whileOn, ramp.size());
  EXPECT_TRUE(std::equal(rig.net.captured.begin(), rig.net.captured.end(), ramp.begin()));

  soundSystemLocal.StopVoiceCapture();
  rig.Steps(2, BLOCK_MS);
  EXPECT_EQ(rig.net.captured.size(), whileOn);
  soundSystemLocal.StartVoiceCapture();
  rig.Steps(1, BLOCK_MS);
  ASSERT_GT(rig.net.captured.size(), whileOn);
  // What was read while capture was off is gone: the next samples come from further on.
  EXPECT_GT(rig.net.captured[whileOn], ramp[whileOn]);
}

// A world playing through the real back end: the sound system starts on the memory back end and
// its restart brings up ALSA over the wave-file PCM; the emitters' channels take the new back
// end's voices and the samples its buffers, and a tone started on an emitter comes out whole.
class AlsaWorld : public SoundDeclTest {
protected:
  AlsaWorld() {
    AlsaHome();
    for (kyCVar* c : {&s_alsa_pcm, &s_alsa_mic, &s_alsa_lib, &s_driver, &s_noMic, &s_numberOfSpeakers, &s_reverse,
                      &s_globalFraction, &s_subFraction, &s_useOcclusion, &timescale}) {
      env.Use(*c);
    }
    wavePath = scratch.Path("world.wav");
    s_alsa_pcm.SetString(("file:FILE=" + wavePath + ",FORMAT=wav").c_str());
    s_noMic.SetBool(true);
    decls.AddFile("s/tone.wav", soundFixtures::Wave(1, 44100, soundFixtures::Tone(44100, 1, 44100)));
    world = static_cast<kySoundWorldLocal*>(soundSystemLocal.AllocSoundWorld(nullptr));
    soundSystemLocal.SetPlayingSoundWorld(world);
    emitter = static_cast<kySoundEmitterLocal*>(world->AllocSoundEmitter());
  }
  ~AlsaWorld() override {
    soundSystemLocal.FreeSoundWorld(world);
    soundSystemLocal.ShutdownHW();
  }
  static int Clock() { return clockMs; }

  kyScratchDir scratch{"zektworld"};
  std::string wavePath;
  kySoundWorldLocal* world = nullptr;
  kySoundEmitterLocal* emitter = nullptr;
  static inline int clockMs = 0;
};

TEST_F(AlsaWorld, ARestartHandsTheWorldTheNewBackEndAndAToneComesOutAtTheGlobalFraction) {
  kySoundShader* tone = Shader("tone", "s/tone.wav");
  emitter->StartSound(tone, 1, 1, 0.0f, SSF_GLOBAL);
  kySoundChannel* playing = emitter->ActiveChannels()[0];
  soundSystemLocal.Restart();
  auto* alsa = dynamic_cast<zuAudioHardware_Software*>(soundSystemLocal.GetHardware());
  ASSERT_NE(alsa, nullptr) << kyTestEnv::common.printed;
  EXPECT_FALSE(playing->active) << "the restart stops what played";
  for (const kySoundChannel& channel : emitter->channels) {
    ASSERT_NE(dynamic_cast<kyAudioChannelSoftware*>(channel.audioChannel), nullptr);
  }
  ASSERT_NE(tone->GetEntry(0)->hardwareSample, nullptr) << "reloaded for the new back end";

  zuAudioDevice_Software* device = alsa->GetGameDevice();
  device->Reset();
  device->clockMilliseconds = Clock;
  clockMs = 0;
  soundSystemLocal.AsyncUpdate(0);
  emitter->StartSound(tone, 1, 1, 0.0f, SSF_GLOBAL);
  for (int block = 1; block <= 8; block++) {
    clockMs = static_cast<int>(ceil(block * BLOCK_MS));
    soundSystemLocal.AsyncUpdate(0);
  }
  device->clockMilliseconds = nullptr;
  soundSystemLocal.ShutdownHW();
  const waveFile_t wave = ReadWave(wavePath);
  ASSERT_EQ(wave.channels, 2);
  // Blocks 2 to 9 hold the first 32768 frames of the tone.
  ASSERT_GE(wave.samples.size(), static_cast<size_t>(9 * 4096 * 2));
  const std::vector<int16_t> heard(wave.samples.begin() + 2 * 4096, wave.samples.begin() + 2 * 9 * 4096);
  const double seconds = 8 * 4096 / 44100.0;
  for (int side = 0; side < 2; side++) {
    EXPECT_NEAR(Peak(heard, 2, side), 16383 * 0.8, 1.0) << side;
    EXPECT_NEAR(ZeroCrossings(heard, 2, side), 2 * 1000 * seconds, 3) << side;
  }
  for (size_t f = 0; f + 1 < heard.size(); f += 2) ASSERT_EQ(heard[f], heard[f + 1]) << f;
}

}  // namespace
