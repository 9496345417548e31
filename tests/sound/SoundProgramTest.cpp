// The program's sound start-up without a sound card: a client opens ALSA (and gives up on the
// default PCM, or plays into a wave file through the library's file PCM at the wall clock's
// pace, and opens it again on s_restart); a dedicated server never starts the sound hardware.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/sound/SoundFixtures.h"
#include "tests/sound/WaveReadback.h"
#include "tests/support/FreePort.h"
#include "tests/support/ZektProcess.h"

namespace {

// A home whose .asoundrc keeps the default PCM from ever reaching a card of the machine.
std::string SoundHome() {
  const std::string home = MakeTempDir();
  std::ofstream(home + "/.asoundrc") << "pcm.!default { type hw card 97 }\n";
  return home;
}

long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// A port for a dedicated server: without one it would open the default numbers, which the tests
// of those numbers running beside this program expect to find free.
std::string ServerPort() { return std::to_string(FreeUdpPort()); }

const std::vector<std::string> clientArgs = {"+set", "net_serverDedicated", "0", "+set", "com_skipRenderer", "1"};

}  // namespace

TEST(SoundProgram, AClientWithoutACardPrintsWhyAndRunsOnWithSoundOff) {
  ZektProcess p(clientArgs, SoundHome(), true);
  ASSERT_TRUE(p.WaitFor("--- Common Initialization Complete ---")) << p.output;
  p.Send("s_noSound\n");
  ASSERT_TRUE(p.WaitFor("s_noSound\" is:\"1")) << p.output;
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0);
  size_t at = 0;
  for (const char* line : {"------ Alsa Sound Initialization -----\n", "dlopen(libasound.so.2)\n",
                           "asoundlib version: ", "snd_pcm_open SND_PCM_STREAM_PLAYBACK 'default' failed: ",
                           "sound subsystem disabled"}) {
    at = p.output.find(line, at);
    EXPECT_NE(at, std::string::npos) << line << " in\n" << p.output;
  }
}

TEST(SoundProgram, ADedicatedServerStartsNoSoundHardware) {
  ZektProcess p({"+set", "net_serverDedicated", "1", "+set", "net_port", ServerPort(), "+quit"}, SoundHome(), false);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_NE(p.output.find("Initializing Sound System"), std::string::npos) << p.output;
  EXPECT_EQ(p.output.find("Alsa"), std::string::npos) << p.output;
}

// A dedicated server reads a shader and its sample from its data folder when the shader is touched:
// the sample is listed with the totals, and a shader naming a missing file warns and defaults.
TEST(SoundProgram, ADedicatedServerLoadsTheSamplesOfATouchedShader) {
  const std::string home = SoundHome();
  const std::string base = home + "/.zektcl/base";
  mkdir((home + "/.zektcl").c_str(), 0755);
  mkdir(base.c_str(), 0755);
  mkdir((base + "/sound").c_str(), 0755);
  mkdir((base + "/sounds").c_str(), 0755);
  std::ofstream(base + "/sound/tone.wav", std::ios::binary)
      << soundFixtures::Wave(1, 44100, soundFixtures::Tone(44100, 1, 44100));
  std::ofstream(base + "/sounds/test.sndshd") << std::ifstream(ZEKT_SOURCE_DIR "/tests/data/sound/test.sndshd").rdbuf();
  ZektProcess p({"+set", "net_serverDedicated", "1", "+set", "net_port", ServerPort(), "+set", "net_allowCheats", "1"},
                home, true);
  ASSERT_TRUE(p.WaitFor("--- Common Initialization Complete ---")) << p.output;
  p.Send("touch sound test/tone\nlistSounds\n");
  // Mono 44.1 kHz PCM is stored as ADPCM: 4 bytes for each of 345 blocks and 22050 of codes.
  ASSERT_TRUE(p.WaitFor("kB total memory used")) << p.output;
  EXPECT_NE(p.output.find("   44kHz   1002ms    22kB  APM sound/tone.wav\n"
                          "       1 total sounds\n"
                          "   44100 total samples loaded\n"
                          "      22 kB total memory used\n"),
            std::string::npos)
      << p.output;
  p.Send("touch sound test/missing\n");
  ASSERT_TRUE(p.WaitFor("Couldn't load sound 'sound/none.wav', defaulting")) << p.output;
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0);
}

std::vector<std::string> FilePCMArgs(const std::string& wave) {
  std::vector<std::string> args = clientArgs;
  args.push_back("+set");
  args.push_back("s_alsa_pcm");
  args.push_back("file:FILE=" + wave + ",FORMAT=wav");
  return args;
}

// While the sound runs the wave file gains whole blocks at 44100 frames a second. The library
// writes the file out when the PCM closes, so it is measured after the program ends. The mixing
// runs on the asynchronous thread, from its start to the sound hardware's shutdown, and the time
// is taken between the two lines they print, as they are read: neither the rest of the start-up
// nor the rest of the shutdown counts, however long a loaded machine makes them.
TEST(SoundProgram, AClientPlaysIntoTheFilePCMAtTheWallClocksPace) {
  const std::string home = SoundHome();
  const std::string wave = home + "/out.wav";
  ZektProcess p(FilePCMArgs(wave), home, true);
  ASSERT_TRUE(p.WaitFor("--- Common Initialization Complete ---")) << p.output;
  EXPECT_NE(p.output.find("opened Alsa PCM device file:FILE=" + wave + ",FORMAT=wav for playback\n"),
            std::string::npos)
      << p.output;
  EXPECT_NE(p.output.find("allocated a mix buffer of 16384 bytes\n"), std::string::npos) << p.output;
  ASSERT_TRUE(p.WaitFor("Async thread started\n")) << p.output;
  const auto start = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const size_t mark = p.output.size();
  p.Send("quit\n");
  ASSERT_TRUE(p.WaitFor("----------- Alsa Shutdown ------------\n", 60000, mark)) << p.output.substr(mark);
  const double seconds =
      std::chrono::duration_cast<std::chrono::duration<double>>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(p.Wait(), 0);
  const long bytes = FileSize(wave) - 44;
  EXPECT_EQ(bytes % 16384, 0) << bytes;
  EXPECT_NEAR(static_cast<double>(bytes) / 4.0 / seconds, 44100.0, 4410.0) << bytes << " bytes in " << seconds << " s";
}

TEST(SoundProgram, RestartClosesThePCMAndTheLibraryAndOpensThemAgain) {
  const std::string home = SoundHome();
  ZektProcess p(FilePCMArgs(home + "/out.wav"), home, true);
  ASSERT_TRUE(p.WaitFor("--- Common Initialization Complete ---")) << p.output;
  const size_t mark = p.output.size();
  p.Send("s_restart\n");
  ASSERT_TRUE(p.WaitFor("opened Alsa PCM device", 60000, mark)) << p.output.substr(mark);
  const std::string restart = p.output.substr(mark);
  const size_t shutdown = restart.find("----------- Alsa Shutdown ------------\n");
  EXPECT_NE(shutdown, std::string::npos) << restart;
  EXPECT_NE(restart.find("close pcm\n", shutdown), std::string::npos) << restart;
  EXPECT_NE(restart.find("dlclose\n", shutdown), std::string::npos) << restart;
  EXPECT_NE(restart.find("dlopen(libasound.so.2)\n", shutdown), std::string::npos) << restart;
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0);
}

// The whole road in the program: a client on a virtual X server loads the map, testSound plays
// the 1 kHz tone on the playing world and the wave file the ALSA file PCM writes holds it on both
// sides at s_globalFraction of the source, PCM within 16-bit rounding and ADPCM within the
// codec's error; listing the decoders while it plays shows it decoding.
TEST(SoundProgram, TestSoundPlaysAToneThroughTheWorldIntoTheWaveFile) {
  for (const bool adpcm : {false, true}) {
    SCOPED_TRACE(adpcm ? "ADPCM" : "PCM");
    const std::string home = SoundHome();
    const std::string wave = home + "/tone.wav";
    const std::string base = home + "/game";
    for (const char* folder : {"", "/base", "/base/maps", "/base/sound", "/base/sounds"}) {
      mkdir((base + folder).c_str(), 0755);
    }
    std::ofstream(base + "/base/maps/test.world") << "a test map\n";
    std::ofstream(base + "/base/maps/test.proc") << "mapProcFile010\nmodel { \"_area0\" 0 0 }\n";
    std::ofstream(base + "/base/sound/tone.wav", std::ios::binary)
        << soundFixtures::Wave(1, 44100, soundFixtures::Tone(44100 * 3, 1, 44100));
    std::ofstream(base + "/base/sounds/test.sndshd")
        << std::ifstream(ZEKT_SOURCE_DIR "/tests/data/sound/test.sndshd").rdbuf();
    ZektProcess p({std::string(ZEKT_BIN_DIR) + "/zekt", "+set", "fs_basepath", base, "+set", "net_allowCheats", "1",
                   "+set", "s_alsa_pcm", "file:FILE=" + wave + ",FORMAT=wav", "+set", "s_useAdpcmCompression",
                   adpcm ? "1" : "0", "+devmap", "test"},
                  home, true, XVFB_TEST_RUNNER);
    ASSERT_TRUE(p.WaitFor("Loaded map in ")) << p.output;
    const size_t mark = p.output.size();
    p.Send("testSound test/tone\nwait 10\nlistSoundDecoders\n");
    ASSERT_TRUE(p.WaitFor("active decoders\n", 60000, mark)) << p.output.substr(mark);
    EXPECT_NE(p.output.find(" decoding ", mark), std::string::npos) << p.output.substr(mark);
    EXPECT_NE(p.output.find("sound/tone.wav", mark), std::string::npos) << p.output.substr(mark);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    p.Send("quit\n");
    EXPECT_EQ(p.Wait(), 0);
    const waveFile_t recorded = ReadWave(wave);
    ASSERT_EQ(recorded.channels, 2);
    // A second of the tone, from a tenth of a second after it begins.
    size_t start = 0;
    while (start < recorded.samples.size() && recorded.samples[start] == 0) start++;
    start = (start / 2 + 4410) * 2;
    ASSERT_LE(start + 2 * 44100, recorded.samples.size());
    const std::vector<int16_t> heard(recorded.samples.begin() + static_cast<std::ptrdiff_t>(start),
                                     recorded.samples.begin() + static_cast<std::ptrdiff_t>(start + 2 * 44100));
    for (int side = 0; side < 2; side++) {
      EXPECT_NEAR(ZeroCrossings(heard, 2, side), 2000, 3) << side;
      EXPECT_NEAR(Peak(heard, 2, side), 16383 * 0.8, adpcm ? 16383 * 0.8 * 0.02 : 1.0) << side;
    }
    for (size_t f = 0; f + 1 < heard.size(); f += 2) ASSERT_EQ(heard[f], heard[f + 1]) << f;
  }
}

namespace {

// The mean absolute level of one side of a stereo stretch.
double Level(const std::vector<int16_t>& samples, size_t from, size_t frames, int side) {
  double sum = 0.0;
  for (size_t f = from; f < from + frames; f++) sum += std::abs(static_cast<int>(samples[2 * f + static_cast<size_t>(side)]));
  return sum / static_cast<double>(frames);
}

}  // namespace

// The sample pack's map "test" has a speaker to the camera's left playing a looping hum (220 Hz
// with its third harmonic): the game places it and the listener, and the wave file holds the hum,
// louder on the left; turned half round (sg_turn 180), the right side hears it louder.
TEST(SoundProgram, TheSampleMapsSpeakerIsHeardFromItsSide) {
  const std::string home = SoundHome();
  const std::string wave = home + "/map.wav";
  ZektProcess p({std::string(ZEKT_BIN_DIR) + "/zekt", "+set", "fs_basepath", SamplePackBase(), "+set",
                 "s_alsa_pcm", "file:FILE=" + wave + ",FORMAT=wav", "+devmap", "test"},
                home, true, XVFB_TEST_RUNNER);
  ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
  EXPECT_NE(p.output.find("samplegame: speaker sample/hum at (-400 300 64)\n"), std::string::npos) << p.output;
  std::this_thread::sleep_for(std::chrono::seconds(3));
  p.Send("sg_turn 180\n");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0);
  const waveFile_t recorded = ReadWave(wave);
  ASSERT_EQ(recorded.channels, 2);
  const size_t frames = recorded.samples.size() / 2;
  size_t first = 0, last = frames;
  while (first < frames && recorded.samples[2 * first] == 0) first++;
  while (last > first && recorded.samples[2 * last - 2] == 0) last--;
  // A second from a little after the hum begins, and the second that ends a little before it stops.
  ASSERT_GE(last, first + 4 * 44100) << first << " " << last;
  const size_t before = first + 22050, after = last - 22050 - 44100;
  const std::vector<int16_t> facing(recorded.samples.begin() + static_cast<std::ptrdiff_t>(2 * before),
                                    recorded.samples.begin() + static_cast<std::ptrdiff_t>(2 * (before + 44100)));
  EXPECT_NEAR(ZeroCrossings(facing, 2, 0), 440, 4);
  EXPECT_GT(Peak(facing, 2, 0), 2000);
  EXPECT_GT(Level(recorded.samples, before, 44100, 0), 2.0 * Level(recorded.samples, before, 44100, 1));
  EXPECT_GT(Level(recorded.samples, after, 44100, 1), 2.0 * Level(recorded.samples, after, 44100, 0));
}
