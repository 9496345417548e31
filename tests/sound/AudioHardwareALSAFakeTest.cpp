// The ALSA back end over a scripted stand-in of the library, for what a real device cannot be
// made to do: missing entry points, refused settings, writes that would block or under-run,
// streams that stop, and microphone reads of every kind.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "tests/sound/BackEndTestRig.h"
#include "tests/sound/FakeAsound.h"

namespace {

constexpr double BLOCK_MS = 92.87982177734375;

class AlsaScripted : public ::testing::Test {
protected:
  AlsaScripted() {
    // Held open for the whole test, so the script outlives the back end's own load and unload.
    library = dlopen(FAKE_ASOUND, RTLD_NOW);
    auto get = reinterpret_cast<fakeAsoundScript_t* (*)()>(dlsym(library, "fakeAsoundScript"));
    script = get();
    memset(script, 0, sizeof(*script));
    script->state = SND_PCM_STATE_PREPARED;
    s_alsa_lib.SetString(FAKE_ASOUND);
    s_noMic.SetBool(true);
    rig.Take();
  }
  ~AlsaScripted() override {
    soundSystemLocal.ShutdownHW();
    dlclose(library);
  }
  kyAudioHardwareALSA* Alsa() const { return dynamic_cast<kyAudioHardwareALSA*>(soundSystemLocal.GetHardware()); }
  // What a mixing step printed to standard output.
  std::string StepPrinting(int steps) {
    testing::internal::CaptureStdout();
    rig.Steps(steps, BLOCK_MS);
    return testing::internal::GetCapturedStdout();
  }

  kyBackEndTestRig rig;
  void* library = nullptr;
  fakeAsoundScript_t* script = nullptr;
};

TEST_F(AlsaScripted, AMissingEntryPointUnloadsTheLibraryButAMissingVersionOnlyWarns) {
  s_alsa_lib.SetString(FAKE_ASOUND_NODELAY);
  EXPECT_FALSE(rig.Start());
  std::string out = rig.Take();
  const size_t missing = out.find("dlsym snd_pcm_delay failed: ");
  EXPECT_NE(missing, std::string::npos) << out;
  EXPECT_NE(out.find("dlclose\n", missing), std::string::npos) << out;
  EXPECT_NE(out.find("sound subsystem disabled"), std::string::npos) << out;
  EXPECT_EQ(out.find("snd_pcm_open"), std::string::npos) << out;
  EXPECT_TRUE(s_noSound.GetBool());

  s_noSound.SetBool(false);
  s_alsa_lib.SetString(FAKE_ASOUND_NOVERSION);
  EXPECT_TRUE(rig.Start());
  out = rig.Take();
  EXPECT_NE(out.find("dlsym(\"snd_asoundlib_version\") failed: "), std::string::npos) << out;
  EXPECT_NE(out.find("WARNING: ^1please consider upgrading alsa to a more recent version."), std::string::npos) << out;
  EXPECT_NE(out.find("opened Alsa PCM device default for playback\n"), std::string::npos) << out;
}

TEST_F(AlsaScripted, RefusedSettingsGiveUpOrFallBackToStereo) {
  struct Case {
    int speakers;
    int refuse6, refuse2, refuseRate;
    bool opens;
    int speakersAfter;
    std::vector<const char*> lines;
  } cases[] = {
      {2, 0, 0, -22, false, 2,
       {"failed to set 44.1KHz rate: fake error -22 - try ( +set s_alsa_pcm plughw:0 ? )\n", "sound subsystem disabled"}},
      {6, -22, 0, 0, true, 2,
       {"error setting 6 channels: fake error -22\nfallback to stereo\n", "allocated a mix buffer of 16384 bytes\n"}},
      {6, 0, 0, 0, true, 6, {"allocated a mix buffer of 49152 bytes\n"}},
      {2, 0, -22, 0, false, 2, {"error setting 2 channels: fake error -22\n", "sound subsystem disabled"}},
      {6, -22, -5, 0, false, 6, {"fallback to stereo failed: fake error -5\n", "sound subsystem disabled"}},
      {4, 0, 0, 0, true, 2,
       {"WARNING: ^1invalid value for s_numberOfSpeakers. Use either 2 or 6", "allocated a mix buffer of 16384 bytes\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    s_noSound.SetBool(false);
    s_numberOfSpeakers.SetInteger(c.speakers);
    script->channelErrors[6] = c.refuse6;
    script->channelErrors[2] = c.refuse2;
    script->rateError = c.refuseRate;
    EXPECT_EQ(rig.Start(), c.opens);
    const std::string out = rig.Take();
    for (const char* line : c.lines) {
      EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    }
    EXPECT_EQ(s_numberOfSpeakers.GetInteger(), c.speakersAfter);
    EXPECT_EQ(s_noSound.GetBool(), !c.opens);
    if (c.opens) {
      EXPECT_EQ(static_cast<int>(script->playbackChannels), c.speakersAfter);
      EXPECT_EQ(Alsa()->GetChannels(), c.speakersAfter);
    }
  }
}

// A partial write leaves the rest of the block pending; a write that would block prints nothing
// and keeps it; a block that arrives with frames still pending drops them and starts again.
TEST_F(AlsaScripted, PendingFramesAreKeptWrittenOnAndDroppedWhenTheNextBlockComes) {
  script->writeResults[0] = 3096;     // the first block
  script->writeResults[1] = -EAGAIN;  // its last 1000 frames, at the next step
  script->numWriteResults = 2;
  ASSERT_TRUE(rig.Start());
  testing::internal::CaptureStdout();
  rig.Update();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Alsa()->GetPendingFrames(), 1000);

  // The step goes on with the 1000 frames, which would block, then the next block overruns them.
  EXPECT_EQ(StepPrinting(1), "kyAudioHardwareALSA::Write: 1000 frames overflowed and dropped\n");
  ASSERT_EQ(script->writeCalls, 3);
  EXPECT_EQ(script->lastWriteFrames, 4096u);  // the new block from its first frame
  EXPECT_EQ(Alsa()->GetPendingFrames(), 0);

  EXPECT_EQ(StepPrinting(1), "");  // nothing pending: one write of the next block
  EXPECT_EQ(script->writeCalls, 4);
}

TEST_F(AlsaScripted, AWriteThatWouldBlockPrintsNothingAndKeepsItsFrames) {
  script->writeResults[0] = -EAGAIN;
  script->writeResults[1] = 96;
  script->numWriteResults = 2;
  ASSERT_TRUE(rig.Start());
  testing::internal::CaptureStdout();
  rig.Update();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Alsa()->GetPendingFrames(), 4096);
  // The next step writes the same 4096 frames again before the new block.
  EXPECT_EQ(StepPrinting(1), "kyAudioHardwareALSA::Write: 4000 frames overflowed and dropped\n");
}

TEST_F(AlsaScripted, AStoppedStreamIsPreparedAtTheNextStepAndAFailedPreparationSwitchesSoundOff) {
  script->writeResults[0] = -EPIPE;
  script->numWriteResults = 1;
  ASSERT_TRUE(rig.Start());
  testing::internal::CaptureStdout();
  rig.Update();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "snd_pcm_writei 4096 frames failed: fake error -32\n");
  EXPECT_EQ(Alsa()->GetPendingFrames(), 4096);

  script->state = SND_PCM_STATE_XRUN;
  EXPECT_EQ(StepPrinting(1), "preparing audio device for output\n");
  EXPECT_EQ(script->prepareCalls, 1);
  EXPECT_EQ(script->writeCalls, 3);  // the rest of the first block, then the second

  script->state = SND_PCM_STATE_SETUP;
  script->prepareError = -EIO;
  EXPECT_EQ(StepPrinting(1), "failed to recover from SND_PCM_STATE_XRUN: fake error -5\n");
  EXPECT_TRUE(s_noSound.GetBool());
  EXPECT_EQ(StepPrinting(1), "failed to recover from SND_PCM_STATE_XRUN: fake error -5\n");  // tried again
  EXPECT_EQ(script->prepareCalls, 3);
}

TEST_F(AlsaScripted, MicrophoneReadsTakeWhatIsThereUpToOneBufferAndStayQuietWhenNothingIs) {
  s_noMic.SetBool(false);
  ASSERT_TRUE(rig.Start());
  EXPECT_NE(rig.Take().find("microphone initialized\n"), std::string::npos);
  ASSERT_TRUE(Alsa()->HasCapturePCM());
  kyAudioCaptureBuffer* capture = Alsa()->GetCaptureBuffer();
  EXPECT_FALSE(capture->Poll());  // not started
  EXPECT_EQ(script->readCalls, 0);
  capture->Start();

  struct Case {
    long avail;
    long readResult;
    bool got;
    unsigned long framesAsked;
    int bytes;
    const char* printed;
  } cases[] = {
      {5000, 0, true, 4096, 8192, ""},
      {100, 0, true, 100, 200, ""},
      {0, 0, true, 4096, 8192, ""},
      {0, -EAGAIN, false, 4096, 0, ""},
      {0, -EIO, false, 4096, 0, "snd_pcm_readi failed: fake error -5\n"},
      {10, -EBADFD, false, 10, 0, "snd_pcm_readi failed: fake error -77\nrearmed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.avail * 1000 + c.readResult);
    script->availCapture = c.avail;
    script->readResult = c.readResult;
    testing::internal::CaptureStdout();
    EXPECT_EQ(capture->Poll(), c.got);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(script->lastReadFrames, c.framesAsked);
    const int16_t* data = nullptr;
    EXPECT_EQ(capture->GetData(&data), c.bytes);
  }

  script->availCapture = -EPIPE;
  const int reads = script->readCalls;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(capture->Poll());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "snd_pcm_avail_update failed: fake error -32\n");
  EXPECT_EQ(script->readCalls, reads);
  capture->Stop();
}

TEST_F(AlsaScripted, AMicrophoneThatCannotOpenLeavesOutputWorking) {
  s_noMic.SetBool(false);
  s_alsa_mic.SetString("usbmic");
  script->openCaptureError = -ENOENT;
  ASSERT_TRUE(rig.Start());
  const std::string out = rig.Take();
  EXPECT_NE(out.find("snd_pcm_open SND_PCM_STREAM_CAPTURE 'usbmic' failed: fake error -2\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("WARNING: ^1microphone is diabled"), std::string::npos) << out;
  EXPECT_FALSE(Alsa()->HasCapturePCM());
  EXPECT_FALSE(Alsa()->GetCaptureBuffer()->Poll());
  rig.Update();
  EXPECT_EQ(script->writeCalls, 1);
  s_alsa_mic.SetString("");
}

}  // namespace
