// Voice between two clients of a dedicated server, all three processes on 127.0.0.1: client A's
// microphone reads a tone from a file through ALSA's file plugin, client B writes what it plays
// to a wave file. B plays A's tone and notes when A last sounded; A, without talk back, hears
// nothing of itself; a quality change on the server reaches both clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/sound/WaveReadback.h"
#include "tests/support/NetRig.h"

namespace {

// A home whose ALSA configuration keeps every card of the machine out of reach and names the
// microphone PCM "zektmic", reading raw 16-bit samples from mic.raw.
std::string ClientHome(bool microphone) {
  const std::string home = MakeTempDir();
  std::ofstream rc(home + "/.asoundrc");
  rc << "pcm.!default { type hw card 97 }\n";
  if (microphone) {
    rc << "pcm.zektmic { type file slave.pcm null file \"/dev/null\" format raw infile \"" << home << "/mic.raw\" }\n";
    // 40 seconds of a 440 Hz tone at 22050 Hz, mono.
    std::ofstream mic(home + "/mic.raw", std::ios::binary);
    for (int i = 0; i < 22050 * 40; i++) {
      const int16_t v = static_cast<int16_t>(9000.0 * std::sin(2.0 * M_PI * 440.0 * i / 22050.0));
      mic.write(reinterpret_cast<const char*>(&v), 2);
    }
  }
  return home;
}

std::unique_ptr<ZektProcess> StartSoundClient(const std::string& base, const std::string& home, int port,
                                              bool microphone) {
  std::vector<std::string> args = {"+set", "fs_basepath", base, "+set", "com_skipRenderer", "1", "+set",
                                   "net_verbose", "1", "+set", "s_alsa_pcm",
                                   "file:FILE=" + home + "/out.wav,FORMAT=wav",
                                   // The map's own sounds are silenced; voice is mixed apart from them.
                                   "+set", "s_volume_dB", "-60"};
  if (microphone) {
    args.insert(args.end(), {"+set", "s_alsa_mic", "zektmic"});
  } else {
    args.insert(args.end(), {"+set", "s_noMic", "1"});
  }
  args.insert(args.end(), {"+connect", "127.0.0.1:" + std::to_string(port)});
  return std::make_unique<ZektProcess>(args, home, true);
}

// The last "voice of client n at t" time the sample game prints, -1 when it prints none.
long LastVoiceTime(ZektProcess& client) {
  const size_t from = client.output.size();
  client.Send("sampleGameStats\n");
  const std::string mark = "samplegame: voice of client ";
  if (!client.WaitFor(mark, 1000, from) || !client.WaitFor("\n", 1000, client.output.find(mark, from))) return -1;
  const size_t time = client.output.find(" at ", client.output.find(mark, from));
  return std::atol(client.output.c_str() + time + 4);
}

// The second in the middle of what a stereo recording holds above a whisper (its start and end
// carry the codec's onset and the fade-out): its zero crossings and peak on the left.
struct second_t {
  int crossings = 0;
  int peak = 0;
};
second_t MiddleSecond(const waveFile_t& wave) {
  const size_t frames = wave.samples.size() / 2;
  size_t first = frames, last = 0;
  for (size_t f = 0; f < frames; f++) {
    if (std::abs(wave.samples[2 * f]) > 50) {
      first = std::min(first, f);
      last = f;
    }
  }
  if (first >= last || last - first < 44100) {
    return second_t{0, first < frames ? Peak(wave.samples, 2, 0) : 0};
  }
  const size_t start = (first + last) / 2 - 22050;
  const std::vector<int16_t> left(wave.samples.begin() + static_cast<std::ptrdiff_t>(2 * start),
                                  wave.samples.begin() + static_cast<std::ptrdiff_t>(2 * (start + 44100)));
  return second_t{ZeroCrossings(left, 2, 0), Peak(left, 2, 0)};
}

}  // namespace

TEST(VoiceProcess, ATonesVoiceReachesTheOtherClientAndNotTheSpeaker) {
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  auto server = StartDedicatedServer(base, port, {"+set", "net_allowTalkBack", "0", "+spawnServer", "test"});
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
  const std::string homeB = ClientHome(false);
  auto listener = StartSoundClient(base, homeB, port, false);
  ASSERT_TRUE(server->WaitFor("samplegame: client 0 begins\n", 30000)) << server->output << listener->output;
  const std::string homeA = ClientHome(true);
  auto speaker = StartSoundClient(base, homeA, port, true);
  ASSERT_TRUE(server->WaitFor("samplegame: client 1 begins\n", 30000)) << server->output << speaker->output;
  ASSERT_TRUE(speaker->WaitFor("samplegame: map loaded\n", 30000)) << speaker->output;

  speaker->Send("sampleGameVoice 1\n");
  ASSERT_TRUE(speaker->WaitFor("samplegame: voice on channel 1\n", 5000)) << speaker->output;
  long first = -1;
  for (int i = 0; i < 40 && first < 0; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    first = LastVoiceTime(*listener);
  }
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long second = LastVoiceTime(*listener);
  ASSERT_GE(first, 0) << "the listener hears the speaker\n" << listener->output;
  EXPECT_GT(second, first) << "the speaker's last voice time moves on while it talks";

  const size_t markA = speaker->output.size();
  const size_t markB = listener->output.size();
  server->Send("set net_serverSpeexQuality 3\n");
  EXPECT_TRUE(speaker->WaitFor("voice quality 3 from the server\n", 5000, markA)) << speaker->output;
  EXPECT_TRUE(listener->WaitFor("voice quality 3 from the server\n", 5000, markB)) << listener->output;
  std::this_thread::sleep_for(std::chrono::seconds(1));

  speaker->Send("sampleGameVoice stop\n");
  EXPECT_TRUE(speaker->WaitFor("samplegame: voice stopped\n", 5000)) << speaker->output;
  // Quitting while voice is queued on both sides ends cleanly.
  speaker->Send("sampleGameVoice 1\n");
  EXPECT_TRUE(speaker->WaitFor("samplegame: voice on channel 1\n", 5000, markA)) << speaker->output;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (ZektProcess* p : {speaker.get(), listener.get()}) {
    p->Send("quit\n");
    EXPECT_EQ(p->Wait(), 0) << p->output;
  }
  server->Signal(SIGTERM);
  server->Wait();

  const waveFile_t heard = ReadWave(homeB + "/out.wav");
  ASSERT_EQ(heard.channels, 2);
  const second_t voice = MiddleSecond(heard);
  EXPECT_GT(voice.peak, 1500) << "the listener plays the tone";
  EXPECT_NEAR(voice.crossings, 880, 40) << "at its frequency, 440 Hz";
  const waveFile_t own = ReadWave(homeA + "/out.wav");
  ASSERT_EQ(own.channels, 2);
  EXPECT_LT(Peak(own.samples, 2, 0), 50) << "without talk back the speaker hears nothing of itself";
}
