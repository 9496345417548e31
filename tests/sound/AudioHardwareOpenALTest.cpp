// The OpenAL back end over the library of the system, never a sound card: the library's wave
// file writer records what plays, and its source limit makes the forced stops countable. The
// back-end choice never creates this back end, so the tests make it and attach it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "corelib/host/Sys.h"
#include "corelib/sys/SysLock.h"
#include "sound/SoundCache.h"
#include "sound/SoundWorldLocal.h"
#include "sound/StreamingAudioSample.h"
#include "sound/hardware/AudioHardwareOpenAL.h"
#include "tests/sound/FakeOpenAL.h"
#include "tests/sound/SoundDeclTestEnv.h"
#include "tests/sound/SoundFileTestEnv.h"
#include "tests/sound/WaveReadback.h"
#include "tests/support/ScratchDir.h"

extern kyCVar timescale;

namespace {

using namespace soundFixtures;

// Half a second of stereo frames from 0.1 s after the sound begins; the file runs from the
// device's opening, and loading the samples takes its time. Empty when the file holds less.
std::vector<int16_t> WellInside(const waveFile_t& wave) {
  size_t start = 0;
  while (start < wave.samples.size() && wave.samples[start] == 0) start++;
  start = (start / 2 + 4410) * 2;
  if (start + 2 * 22050 > wave.samples.size()) return {};
  return std::vector<int16_t>(wave.samples.begin() + static_cast<std::ptrdiff_t>(start),
                              wave.samples.begin() + static_cast<std::ptrdiff_t>(start + 2 * 22050));
}

// The frequency of the left side from its 10 ms windows that sound, by the median window: a
// stream that ran dry for a moment on a loaded machine spoils a window or two, not the tone.
double ToneHz(const std::vector<int16_t>& stereo) {
  std::vector<int> counts;
  for (size_t w = 0; w + 2 * 442 <= stereo.size(); w += 2 * 441) {
    // 441 steps between frames: the window shares its last frame with the next one.
    const std::vector<int16_t> window(stereo.begin() + static_cast<std::ptrdiff_t>(w),
                                      stereo.begin() + static_cast<std::ptrdiff_t>(w + 2 * 442));
    if (Peak(window, 2, 0) >= 1000) counts.push_back(ZeroCrossings(window, 2, 0));
  }
  if (counts.empty()) return 0.0;
  std::nth_element(counts.begin(), counts.begin() + static_cast<std::ptrdiff_t>(counts.size() / 2), counts.end());
  return counts[counts.size() / 2] * 44100.0 / 2 / 441;
}

class OpenALBackEnd : public SoundDeclTest {
protected:
  OpenALBackEnd() {
    for (kyCVar* c : {&s_primaryDevice, &s_voiceDevice, &s_micDevice, &s_libOpenAL, &s_ignoreALErrors,
                      &s_decompressionLimit, &s_useDeferredSettings, &s_showForcedStopSound, &s_useOcclusion,
                      &timescale}) {
      env.Use(*c);
    }
    s_libOpenAL.SetString("libopenal.so.1");
    wavePath = scratch.Path("out.wav");
    Configure(256);
    decls.AddFile("s/tone.wav", Wave(1, 44100, Tone(44100 * 3, 1, 44100)));
  }
  ~OpenALBackEnd() override {
    if (world) soundSystemLocal.FreeSoundWorld(world);
    soundSystemLocal.ShutdownHW();
    unsetenv("ALSOFT_CONF");
    unsetenv("ALSA_CONFIG_PATH");
  }
  // The library reads its configuration when it is loaded: the wave writer, 16-bit stereo at
  // 44.1 kHz, and at most that many sources. The wave writer only plays: with a capture file the
  // library captures through its ALSA driver from "zektcapture", a file PCM of ALSA that reads
  // the file's raw 16-bit samples (ALSA's configuration for this process is the system's and
  // that PCM).
  void Configure(int sources, const std::string& captureFile = "") {
    const std::string conf = scratch.Path("alsoft.conf");
    std::ofstream(conf) << "[general]\ndrivers=wave" << (captureFile.empty() ? "" : ",alsa")
                        << "\nchannels=stereo\nsample-type=int16\nfrequency=44100\nsources=" << sources
                        << "\n[wave]\nfile=" << wavePath << "\n[alsa]\ncapture=zektcapture\n";
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    if (captureFile.empty()) return;
    const std::string alsa = scratch.Path("asound.conf");
    std::ofstream(alsa) << "</usr/share/alsa/alsa.conf>\npcm.zektcapture {\n type file\n slave.pcm null\n file \"/dev/null\"\n"
                        << " infile \"" << captureFile << "\"\n format raw\n}\n";
    setenv("ALSA_CONFIG_PATH", alsa.c_str(), 1);
  }
  // Starts the back end, attaches it, and makes a world that plays.
  kyAudioHardwareOpenAL* Start() {
    kyAudioHardwareOpenAL* openal = new kyAudioHardwareOpenAL;
    started = openal->Initialize();
    soundSystemLocal.AttachHardware(openal);
    world = static_cast<kySoundWorldLocal*>(soundSystemLocal.AllocSoundWorld(nullptr));
    soundSystemLocal.SetPlayingSoundWorld(world);
    emitter = static_cast<kySoundEmitterLocal*>(world->AllocSoundEmitter());
    return openal;
  }
  // Runs the mixing step on the wall clock for about that long.
  void Play(int milliseconds) {
    const int end = Sys_Milliseconds() + milliseconds;
    while (Sys_Milliseconds() < end) {
      soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
      Sys_Sleep(10);
    }
  }
  // Shuts the back end down, which closes the wave file, and reads it back.
  waveFile_t Recorded() {
    soundSystemLocal.FreeSoundWorld(world);
    world = nullptr;
    soundSystemLocal.ShutdownHW();
    return ReadWave(wavePath);
  }

  kyScratchDir scratch{"zektopenal"};
  std::string wavePath;
  bool started = false;
  kySoundWorldLocal* world = nullptr;
  kySoundEmitterLocal* emitter = nullptr;
  kyTestNetworkSystem net;
  kyNetworkSystemSwap swap{&net};
};

TEST_F(OpenALBackEnd, StartsUpAndPlaysAToneThroughASource) {
  kyAudioHardwareOpenAL* openal = Start();
  ASSERT_TRUE(started) << kyTestEnv::common.printed;
  const std::string printed = kyTestEnv::common.printed;
  for (const char* line : {"initializing OpenAL\n", "...calling DLL_Load( 'libopenal.so.1' ): succeeded\n",
                           "...initializing OpenAL\n", "...using ALC_ENUMERATION_EXT\n", "...OpenAL 1.1\n",
                           "...OpenAL: found 256 hardware sources\n"}) {
    EXPECT_NE(printed.find(line), std::string::npos) << line << printed;
  }
  EXPECT_GT(openal->PlaybackNames().Num(), 0);
  // Both devices write the one wave file: the voice device lets go of it.
  openal->VoiceDevice().Close();
  kySoundShader* tone = Shader("tone", "s/tone.wav");
  ASSERT_NE(dynamic_cast<kyOpenALAudioSample*>(tone->GetEntry(0)->hardwareSample), nullptr) << "short PCM is buffered";
  emitter->StartSound(tone, 1, 1, 0.0f, SSF_GLOBAL);
  // Most of the three-second tone: on a loaded machine the source may start well after the
  // request, and the file must still hold the tone's first 0.6 s.
  Play(2500);
  const waveFile_t wave = Recorded();
  ASSERT_EQ(wave.channels, 2);
  ASSERT_EQ(wave.rate, 44100);
  const std::vector<int16_t> middle = WellInside(wave);
  ASSERT_FALSE(middle.empty());
  EXPECT_NEAR(ToneHz(middle), 1000.0, 10.0) << "1 kHz";
  const int left = Peak(middle, 2, 0), right = Peak(middle, 2, 1);
  EXPECT_NEAR(left, right, 2);
  EXPECT_GT(left, 16383 / 2);
  EXPECT_LE(left, 16384);
}

TEST_F(OpenALBackEnd, VoicePlaysThroughTheReservedSource) {
  kyAudioHardwareOpenAL* openal = Start();
  ASSERT_TRUE(started);
  openal->GameDevice().Close();
  net.tonePeak = 8000.0f;
  Play(1200);
  const waveFile_t wave = Recorded();
  const std::vector<int16_t> middle = WellInside(wave);
  ASSERT_FALSE(middle.empty());
  EXPECT_NEAR(ToneHz(middle), 1000.0, 10.0);
  EXPECT_GT(Peak(middle, 2, 0), 4000);
}

TEST_F(OpenALBackEnd, WithEverySourceBusyTheLeastMissedChannelGivesItsSourceUp) {
  Configure(4);
  kyAudioHardwareOpenAL* openal = Start();
  ASSERT_TRUE(started);
  EXPECT_NE(kyTestEnv::common.printed.find("...OpenAL: found 4 hardware sources\n"), std::string::npos);
  s_showForcedStopSound.SetBool(true);
  kySoundShader* shot = Shader("shot", "s/tone.wav");
  kySoundShader* loop = Shader("loop", "looping s/tone.wav");
  // Channels 1 and 2 audible one-shots, 3 a loop, 4 a one-shot; 3 and 4 faded out of hearing.
  for (int i = 1; i <= 4; i++) emitter->StartSound(i == 3 ? loop : shot, i, i, 0.0f, SSF_GLOBAL);
  Play(200);
  emitter->FadeSound(3, -100.0f, 0.0f);
  emitter->FadeSound(4, -100.0f, 0.0f);
  Play(300);
  auto channel = [&](int number) -> kySoundChannel* {
    for (kySoundChannel* c : emitter->ActiveChannels()) {
      if (c->channelNum == number) return c;
    }
    return nullptr;
  };
  for (int i = 1; i <= 4; i++) ASSERT_NE(channel(i), nullptr) << i;
  const struct {
    int stopped;
    const char* line;
  } order[] = {
      {4, "AllocAudioSource : forcefully stopping non-looping, non-audible sound 'test/shot'\n"},
      {3, "AllocAudioSource : forcefully stopping looping, non-audible sound 'test/loop'\n"},
      {1, "AllocAudioSource : forcefully stopping non-looping, audible sound 'test/shot'\n"},
  };
  int next = 5;
  for (const auto& o : order) {
    SCOPED_TRACE(o.stopped);
    kyTestEnv::common.Clear();
    emitter->StartSound(shot, next, next, 0.0f, SSF_GLOBAL);
    Play(150);
    EXPECT_EQ(channel(o.stopped), nullptr);
    EXPECT_NE(kyTestEnv::common.printed.find(o.line), std::string::npos) << kyTestEnv::common.printed;
    next++;
  }
  (void)openal;
}

TEST_F(OpenALBackEnd, ShortSamplesAreBufferedAndLongOnesStream) {
  kyAudioHardwareOpenAL openal;  // its sample choice needs no library
  s_decompressionLimit.SetInteger(6);
  const struct {
    int tag, rate, values;
    bool buffered;
  } cases[] = {
      {SOUND_FORMAT_WAV, 44100, 44100 * 60, true},
      {SOUND_FORMAT_OGG, 22050, 110250, true},       // 5 s
      {SOUND_FORMAT_OGG, 22050, 154350, false},      // 7 s
      {SOUND_FORMAT_ADPCM, 44100, 1000, false},
      {0, 44100, 8192, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    waveformatex_t format = {};
    format.formatTag = static_cast<uint16_t>(c.tag);
    format.channels = 1;
    format.samplesPerSec = static_cast<uint32_t>(c.rate);
    kyAudioSample* sample = openal.AllocSample(format, c.values);
    EXPECT_EQ(dynamic_cast<kyOpenALAudioSample*>(sample) != nullptr, c.buffered);
    EXPECT_EQ(dynamic_cast<kyStreamingAudioSample*>(sample) != nullptr, !c.buffered);
    delete sample;
  }
  // The envelope: one pair of minimum and maximum per 512 samples at 44.1 kHz, the last run shorter.
  kySoundSample sample;
  sample.objectInfo.samplesPerSec = 44100;
  sample.objectSize = 1000;
  std::vector<int16_t> data(1000);
  for (int i = 0; i < 1000; i++) data[static_cast<size_t>(i)] = static_cast<int16_t>(i < 512 ? i : -i);
  kyOpenALAudioSample stored;
  stored.BuildAmplitudeData(&sample, data.data());
  ASSERT_EQ(stored.amplitude.Num(), 4);
  EXPECT_EQ(stored.amplitude[0], 0);
  EXPECT_EQ(stored.amplitude[1], 511);
  EXPECT_EQ(stored.amplitude[2], -999);
  EXPECT_EQ(stored.amplitude[3], -512);
}

// Queued channels hold records of the request pool that shutdown frees.
TEST_F(OpenALBackEnd, ShutdownWithChannelsQueuedLetsGoOfTheirRequests) {
  kyAudioHardwareOpenAL* openal = Start();
  ASSERT_TRUE(started);
  emitter->StartSound(Shader("tone", "s/tone.wav"), 1, 1, 0.0f, SSF_GLOBAL);
  kySoundChannel* channel = emitter->ActiveChannels()[0];
  channel->mixRequest = openal->AddToMix(emitter, channel);
  openal->AddToMix(emitter, channel);
  openal->Shutdown();
  EXPECT_EQ(channel->mixRequest, nullptr);
  EXPECT_EQ(openal->NumMixRequestsAllocated(), 0);
  EXPECT_EQ(openal->NextMixRequest(nullptr), nullptr);
  emitter->StopSound(0);  // deactivating no longer reaches into the pool
  EXPECT_NE(kyTestEnv::common.printed.find("...unloading OpenAL DLL\n"), std::string::npos);
}

TEST_F(OpenALBackEnd, OggSamplesWithinTheLimitAreDecodedIntoABufferAndLongerOnesStream) {
  decls.AddFile("s/short.ogg", EncodeOgg(1, 22050, Tone(22050 * 5, 1, 22050)));
  decls.AddFile("s/long.ogg", EncodeOgg(1, 22050, Tone(22050 * 7, 1, 22050)));
  s_decompressionLimit.SetInteger(6);
  kyAudioHardwareOpenAL* openal = Start();
  ASSERT_TRUE(started);
  openal->VoiceDevice().Close();
  kySoundShader* shortOne = Shader("short", "s/short.ogg");
  kySoundShader* longOne = Shader("long", "s/long.ogg");
  kySoundSample* buffered = shortOne->GetEntry(0);
  const int format = buffered->objectInfo.formatTag;  // a packed field
  ASSERT_EQ(format, SOUND_FORMAT_OGG);
  const auto* stored = dynamic_cast<kyOpenALAudioSample*>(buffered->hardwareSample);
  ASSERT_NE(stored, nullptr);
  EXPECT_NE(stored->buffer, ~0u);
  // The envelope of the decoded samples: 256 values a pair at 22 kHz, swinging over the tone.
  ASSERT_EQ(stored->amplitude.Num(), 2 * ((110250 + 255) / 256));
  EXPECT_LT(stored->amplitude[20], -15000);
  EXPECT_GT(stored->amplitude[21], 15000);
  ASSERT_NE(dynamic_cast<kyStreamingAudioSample*>(longOne->GetEntry(0)->hardwareSample), nullptr);

  // The long one plays through the source's two queued buffers.
  emitter->StartSound(longOne, 1, 1, 0.0f, SSF_GLOBAL);
  Play(1200);
  const waveFile_t wave = Recorded();
  const std::vector<int16_t> middle = WellInside(wave);
  ASSERT_FALSE(middle.empty());
  EXPECT_NEAR(ToneHz(middle), 1000.0, 10.0);
  EXPECT_GT(Peak(middle, 2, 0), 16383 / 2);
}

// What the system's library always offers, a scripted one leaves out.
TEST_F(OpenALBackEnd, WithoutTheEnumerationExtensionNoNamesAreListedAndTheDefaultDeviceGivesTheVersion) {
  s_libOpenAL.SetString(FAKE_OPENAL_NOENUM);
  kyAudioHardwareOpenAL* openal = Start();
  ASSERT_TRUE(started) << kyTestEnv::common.printed;
  const std::string printed = kyTestEnv::common.printed;
  EXPECT_NE(printed.find("X..ALC_ENUMERATION_EXT not found\n...OpenAL 1.1\nX..ALC_ENUMERATION_EXT not found\n"),
            std::string::npos)
      << printed;
  EXPECT_EQ(printed.find("...using ALC_ENUMERATION_EXT"), std::string::npos);
  EXPECT_EQ(openal->PlaybackNames().Num(), 0);
  EXPECT_EQ(openal->CaptureNames().Num(), 0);
  EXPECT_NE(openal->GetCaptureBuffer(), nullptr) << "the default capture device";
  EXPECT_NE(printed.find("...OpenAL: found 256 hardware sources\n"), std::string::npos);
}

TEST_F(OpenALBackEnd, AVersionOneZeroLibraryNeedsNoCaptureEntryPointsAndCapturesNothing) {
  s_libOpenAL.SetString(FAKE_OPENAL_V10);
  s_primaryDevice.SetString("Fake Output");
  kyAudioHardwareOpenAL* openal = Start();
  ASSERT_TRUE(started) << kyTestEnv::common.printed;
  const std::string printed = kyTestEnv::common.printed;
  EXPECT_NE(printed.find("...using ALC_ENUMERATION_EXT\n...OpenAL 1.0\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find("Couldn't find proc address"), std::string::npos) << printed;
  ASSERT_EQ(openal->PlaybackNames().Num(), 1);
  EXPECT_STREQ(openal->PlaybackNames()[0].c_str(), "Fake Output");
  EXPECT_EQ(openal->CaptureNames().Num(), 0);
  EXPECT_EQ(openal->GetCaptureBuffer(), nullptr);
  EXPECT_EQ(std::string(s_primaryDevice.GetString()), std::to_string(soundSystemLocal.GetDeviceNameHash("Fake Output")))
      << "a device opened by name keeps its whole hash";
}

// The system's library captures through ALSA (its wave writer and loopback device only play):
// from ALSA's file PCM reading a file of 16-bit samples, the default capture device hands voice
// chat those samples in order once voice capture is on.
TEST_F(OpenALBackEnd, TheMicrophoneCapturesThroughTheLibrarysALSADriver) {
  const std::string raw = scratch.Path("in.raw");
  {
    std::ofstream out(raw, std::ios::binary);
    for (int i = 0; i < 44100; i++) {
      const int16_t v = static_cast<int16_t>((i * 7) & 0x7FFF);
      out.write(reinterpret_cast<const char*>(&v), 2);
    }
  }
  Configure(256, raw);
  kyAudioHardwareOpenAL* openal = Start();
  ASSERT_TRUE(started) << kyTestEnv::common.printed;
  ASSERT_NE(openal->GetCaptureBuffer(), nullptr) << kyTestEnv::common.printed;
  soundSystemLocal.StartVoiceCapture();
  for (int step = 0; step < 100 && net.captured.size() < 4000; step++) {
    Sys_Sleep(10);
    soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
  }
  ASSERT_GE(net.captured.size(), 4000u);
  for (size_t i = 0; i < 4000; i++) ASSERT_EQ(net.captured[i], static_cast<int16_t>((i * 7) & 0x7FFF)) << i;
}

// The microphone through a library with capture: s_micDevice naming the listed device opens it
// by name (22050 Hz mono 16-bit, a second of buffer) and keeps its hash; once voice capture is
// on, each mixing step hands voice chat what arrived, at most 22050 samples a step, in order.
TEST_F(OpenALBackEnd, CapturedSamplesReachVoiceChatInOrderAtMostHalfASecondAStep) {
  s_libOpenAL.SetString(FAKE_OPENAL_FULL);
  s_micDevice.SetString("Fake Input");
  kyAudioHardwareOpenAL* openal = Start();
  ASSERT_TRUE(started) << kyTestEnv::common.printed;
  ASSERT_EQ(openal->CaptureNames().Num(), 1);
  void* library = dlopen(FAKE_OPENAL_FULL, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr);
  auto* capture = reinterpret_cast<fakeCapture_t* (*)()>(dlsym(library, "fakeOpenAL_Capture"))();
  auto queue = reinterpret_cast<void (*)(int)>(dlsym(library, "fakeOpenAL_QueueCapture"));
  EXPECT_STREQ(capture->name, "Fake Input");
  EXPECT_EQ(capture->rate, 22050u);
  EXPECT_EQ(capture->format, 0x1101) << "mono 16-bit";
  EXPECT_EQ(capture->bufferSize, 44100);
  EXPECT_EQ(std::string(s_micDevice.GetString()), std::to_string(soundSystemLocal.GetDeviceNameHash("Fake Input")));

  queue(100);
  soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
  EXPECT_TRUE(net.captured.empty()) << "capture is off: what arrived is dropped";
  soundSystemLocal.StartVoiceCapture();
  EXPECT_EQ(capture->started, 1);
  queue(30000);
  soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
  ASSERT_EQ(net.captured.size(), 22050u);
  soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
  ASSERT_EQ(net.captured.size(), 30000u);
  for (size_t i = 0; i < net.captured.size(); i++) {
    ASSERT_EQ(net.captured[i], static_cast<int16_t>(((i + 100) * 7) & 0x7FFF)) << i;
  }
  soundSystemLocal.StopVoiceCapture();
  soundSystemLocal.ShutdownHW();
  EXPECT_EQ(capture->opened, 0) << "shutdown closes the capture device";
  dlclose(library);
}

// The scripted library's context records and its hook, reached as the test reaches its capture.
struct fakeLibrary_t {
  explicit fakeLibrary_t(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_NOLOAD)) {
    if (!handle) return;
    contexts = reinterpret_cast<fakeContexts_t* (*)()>(dlsym(handle, "fakeOpenAL_Contexts"))();
    owner = reinterpret_cast<void* (*)(unsigned)>(dlsym(handle, "fakeOpenAL_Owner"));
    setHook = reinterpret_cast<void (*)(fakeContextHook_t)>(dlsym(handle, "fakeOpenAL_SetContextHook"));
  }
  ~fakeLibrary_t() {
    if (!handle) return;
    setHook(nullptr);
    dlclose(handle);
  }
  fakeLibrary_t(const fakeLibrary_t&) = delete;
  fakeLibrary_t& operator=(const fakeLibrary_t&) = delete;

  void* handle;
  fakeContexts_t* contexts = nullptr;
  void* (*owner)(unsigned) = nullptr;
  void (*setHook)(fakeContextHook_t) = nullptr;
};

// A mixing step on a thread of its own, holding the mixing mutex as the Async thread's tics do,
// and a sample loaded on the test's thread, which holds no lock while declarations are parsed.
// The library's hook stops the mixing step at its first call in the voice device's context and
// lets it go once the test's thread has loaded the sample; with upload first, the step starts
// from inside the upload's generating of its buffer, after the upload chose its context.
struct twoThreads_t {
  std::mutex lock;
  std::condition_variable changed;
  std::thread mixing;
  std::thread::id mixer;
  std::thread::id loader;
  void* voiceContext = nullptr;
  bool startFromUpload = false;
  bool parked = false;
  bool released = false;
  bool timedOut = false;

  void StartMixing() {
    mixing = std::thread([this] {
      {
        std::lock_guard<std::mutex> held(lock);
        mixer = std::this_thread::get_id();
      }
      zuScopedLock mix(soundSystemLocal.GetMutex());
      soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
    });
  }
  // Waits for the condition; the bound only keeps a broken back end from hanging the test.
  template <typename Condition>
  void Await(std::unique_lock<std::mutex>& held, Condition condition) {
    if (!changed.wait_for(held, std::chrono::seconds(20), condition)) timedOut = true;
  }
  void AwaitParked() {
    std::unique_lock<std::mutex> held(lock);
    Await(held, [this] { return parked; });
  }
  // Lets the mixing step go and waits for its end; whether it had stopped in the voice context.
  bool Release() {
    bool stopped;
    {
      std::lock_guard<std::mutex> held(lock);
      released = true;
      stopped = parked;
    }
    changed.notify_all();
    if (mixing.joinable()) mixing.join();
    return stopped;
  }
};
twoThreads_t* twoThreads = nullptr;

void TwoThreadsHook(const char* call, void* context) {
  twoThreads_t& t = *twoThreads;
  std::unique_lock<std::mutex> held(t.lock);
  const std::thread::id self = std::this_thread::get_id();
  if (self == t.mixer && context == t.voiceContext && !t.parked) {
    t.parked = true;
    t.changed.notify_all();
    t.Await(held, [&t] { return t.released; });
  } else if (self == t.loader && t.startFromUpload && std::strcmp(call, "alGenBuffers") == 0) {
    t.startFromUpload = false;
    held.unlock();
    t.StartMixing();
    t.AwaitParked();
  }
}

class OpenALTwoThreads : public OpenALBackEnd, public ::testing::WithParamInterface<bool> {};

// Each device's context is current for each thread's own calls: the upload's buffer is made in
// the game device's context, and the voice device's step, stopped while the upload chose its
// context, still names only its own reserved source.
TEST_P(OpenALTwoThreads, AnUploadDuringAMixingStepGoesToTheGameContextAndTheStepToItsOwn) {
  const bool uploadFirst = GetParam();
  s_libOpenAL.SetString(FAKE_OPENAL_FULL);
  kyAudioHardwareOpenAL* openal = Start();
  ASSERT_TRUE(started) << kyTestEnv::common.printed;
  fakeLibrary_t fake(FAKE_OPENAL_FULL);
  ASSERT_NE(fake.handle, nullptr);
  void* game = openal->GameDevice().Context();
  void* voice = openal->VoiceDevice().Context();
  ASSERT_NE(game, nullptr);
  ASSERT_NE(voice, nullptr);
  ASSERT_NE(game, voice);
  EXPECT_GT(fake.contexts->threadContextCalls, 0) << "the library reports thread-local contexts";

  twoThreads_t t;
  t.loader = std::this_thread::get_id();
  t.voiceContext = voice;
  t.startFromUpload = uploadFirst;
  twoThreads = &t;
  fake.setHook(TwoThreadsHook);
  if (!uploadFirst) {
    t.StartMixing();
    t.AwaitParked();
  }
  kySoundShader* tone = Shader("tone", "s/tone.wav");
  const bool parked = t.Release();
  fake.setHook(nullptr);
  twoThreads = nullptr;
  ASSERT_TRUE(parked) << "the mixing step reached the voice device's context";
  EXPECT_FALSE(t.timedOut);
  const auto* stored = dynamic_cast<const kyOpenALAudioSample*>(tone->GetEntry(0)->hardwareSample);
  ASSERT_NE(stored, nullptr);
  ASSERT_NE(stored->buffer, ~0u);
  EXPECT_EQ(fake.owner(stored->buffer), game) << "the game device's buffer";
  EXPECT_EQ(fake.contexts->misdirected, 0) << fake.contexts->firstMisdirected;

  // The mixing step then gives the buffer to a game source, in the game context.
  emitter->StartSound(tone, 1, 1, 0.0f, SSF_GLOBAL);
  soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
  EXPECT_EQ(fake.contexts->misdirected, 0) << fake.contexts->firstMisdirected;
}

INSTANTIATE_TEST_SUITE_P(Order, OpenALTwoThreads, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "MixingStepStartsInsideTheUpload" : "UploadWhileTheStepIsInVoice";
                         });

// A library without thread-local contexts has one current context for the process: loading,
// mixing, playing and stopping still make each call in its own device's context.
TEST_F(OpenALBackEnd, WithoutThreadLocalContextsEachCallStillGoesToItsDevicesContext) {
  s_libOpenAL.SetString(FAKE_OPENAL_V10);
  kyAudioHardwareOpenAL* openal = Start();
  ASSERT_TRUE(started) << kyTestEnv::common.printed;
  fakeLibrary_t fake(FAKE_OPENAL_V10);
  ASSERT_NE(fake.handle, nullptr);
  ASSERT_NE(openal->VoiceDevice().Context(), nullptr);
  soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
  kySoundShader* tone = Shader("tone", "s/tone.wav");
  const auto* stored = dynamic_cast<const kyOpenALAudioSample*>(tone->GetEntry(0)->hardwareSample);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(fake.owner(stored->buffer), openal->GameDevice().Context());
  emitter->StartSound(tone, 1, 1, 0.0f, SSF_GLOBAL);
  soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
  emitter->StopSound(1);
  soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
  EXPECT_EQ(fake.contexts->threadContextCalls, 0);
  EXPECT_EQ(fake.contexts->misdirected, 0) << fake.contexts->firstMisdirected;
}

// Whether a mixing step could begin while the test's thread is inside one of the library calls
// that free or replace what a playing channel uses: at each such call a thread of its own tries
// the mixing mutex, as an async tic takes it, and with the back end up runs the step it allows.
struct stepProbe_t {
  std::thread::id watched;
  int probed = 0;
  int entered = 0;
  std::string firstEntered;
};
stepProbe_t* stepProbe = nullptr;

void StepProbeHook(const char* call, void*) {
  stepProbe_t& p = *stepProbe;
  if (std::this_thread::get_id() != p.watched) return;
  if (std::strcmp(call, "alSourceStop") != 0 && std::strcmp(call, "alDeleteBuffers") != 0 &&
      std::strcmp(call, "alGenBuffers") != 0 && std::strcmp(call, "alBufferData") != 0) {
    return;
  }
  p.probed++;
  bool entered = false;
  std::thread([&entered] {
    zuSysMutex& mutex = soundSystemLocal.GetMutex();
    if (!mutex.Lock(false)) return;
    entered = soundSystemLocal.IsHardwareInitialized() && !soundSystemLocal.IsShuttingDown() &&
              soundSystemLocal.GetHardware() != nullptr;
    if (entered) soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
    mutex.Unlock();
  }).join();
  if (entered && p.entered++ == 0) p.firstEntered = call;
}

struct mainThreadChange_t {
  const char* name;
  // Runs before the tone is loaded and starts playing.
  void (*prepare)(kyFrameworkTestEnv& env);
  void (*change)(kyFrameworkTestEnv& env);
};
void PrintTo(const mainThreadChange_t& change, std::ostream* out) { *out << change.name; }

class OpenALChangeWhileMixing : public OpenALBackEnd, public ::testing::WithParamInterface<mainThreadChange_t> {};

// The console's reload and restart and a level load that purges the tone delete or replace its
// buffer and the channel's source while the channel plays; the mute they set stops only steps
// that begin after it, so no step may be able to run at any of those calls.
TEST_P(OpenALChangeWhileMixing, NoMixingStepRunsWhileAPlayingChannelsSampleOrSourceChanges) {
  const mainThreadChange_t& change = GetParam();
  s_libOpenAL.SetString(FAKE_OPENAL_FULL);
  Start();
  ASSERT_TRUE(started) << kyTestEnv::common.printed;
  fakeLibrary_t fake(FAKE_OPENAL_FULL);
  ASSERT_NE(fake.handle, nullptr);
  change.prepare(env);
  kySoundShader* tone = Shader("tone", "looping s/tone.wav");
  ASSERT_NE(tone->GetEntry(0)->hardwareSample, nullptr);
  emitter->StartSound(tone, 1, 1, 0.0f, SSF_GLOBAL);
  soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
  ASSERT_EQ(emitter->ActiveChannels().Num(), 1);
  ASSERT_NE(emitter->ActiveChannels()[0]->audioChannel, nullptr);

  stepProbe_t probe;
  probe.watched = std::this_thread::get_id();
  stepProbe = &probe;
  fake.setHook(StepProbeHook);
  change.change(env);
  fake.setHook(nullptr);
  stepProbe = nullptr;
  EXPECT_GT(probe.probed, 0) << "the change freed or replaced something of the back end's";
  EXPECT_EQ(probe.entered, 0) << "a mixing step could run at " << probe.firstEntered;
  EXPECT_FALSE(soundSystemLocal.IsMuted());
  soundSystemLocal.AsyncUpdate(Sys_Milliseconds());
  EXPECT_EQ(fake.contexts->misdirected, 0) << fake.contexts->firstMisdirected;
}

void Nothing(kyFrameworkTestEnv&) {}

INSTANTIATE_TEST_SUITE_P(
    Change, OpenALChangeWhileMixing,
    ::testing::Values(
        mainThreadChange_t{"ReloadSounds", Nothing, [](kyFrameworkTestEnv& env) { env.Run("reloadSounds all\n"); }},
        mainThreadChange_t{"Restart", Nothing, [](kyFrameworkTestEnv& env) { env.Run("s_restart\n"); }},
        // The tone first heard within the last level's load is purged by the next one's end.
        mainThreadChange_t{"LevelLoad", [](kyFrameworkTestEnv&) { soundSystemLocal.BeginLevelLoad(); },
                           [](kyFrameworkTestEnv&) {
                             soundSystemLocal.EndLevelLoad();
                             soundSystemLocal.BeginLevelLoad();
                             soundSystemLocal.EndLevelLoad();
                           }}),
    [](const ::testing::TestParamInfo<mainThreadChange_t>& info) { return std::string(info.param.name); });

}  // namespace
