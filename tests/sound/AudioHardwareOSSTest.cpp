// The OSS back end over a scripted driver in place of the system calls: configuration answers,
// quarter-block writes within the free output space, the microphone and descriptor 0; and the
// real system calls against a regular file, which is no sound device.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sound/hardware/OSSDriver.h"
#include "tests/sound/BackEndTestRig.h"
#include "tests/support/ScratchDir.h"

namespace {

// The driver behind the device file, answering as the test says.
struct ossScript_t {
  // The two descriptors differ so that the recorded writes and closes tell which device they went
  // to.
  int outFd = 5;  // what opening for output returns
  int micFd = 6;
  bool micOpenFails = false;
  int caps = 0x1000 | 0x10000;
  std::map<int, int> channelAnswers;  // requested count -> answered count (absent: as asked)
  int speedAnswer = 44100;
  // Far more than one block, so unless a test lowers it, blocks go out whole.
  int freeBytes = 1 << 20;
  int inputBytes = 0;  // what the microphone offers, as fragments of 4000 bytes
  std::vector<int> writes;  // bytes of each write
  std::vector<int> writeFds;
  std::vector<int> closed;
  std::vector<int> reads;
};
// The driver table holds plain functions, which cannot carry an object, so they reach the running
// test's script through this pointer. It is set only while an OssBackEnd fixture lives.
ossScript_t* script;

int ScriptedOpen(const char*, int flags) {
  // O_RDONLY is no bit of its own, so the access mode has to be masked out and compared. A
  // read-only open means the microphone.
  if ((flags & O_ACCMODE) == O_RDONLY) {
    if (script->micOpenFails) {
      errno = EBUSY;
      return -1;
    }
    return script->micFd;
  }
  return script->outFd;
}
int ScriptedFcntl(int, int, int) { return 0; }
// Answers are written back through the argument, as the system call does. A request without a case
// here fails with ENOTTY, so a new request in the back end needs a case too.
int ScriptedIoctl(int fd, unsigned long request, void* argument) {
  int* value = static_cast<int*>(argument);
  switch (request) {
    case 0x84E05801ul:  // system information: not this driver's
      errno = EINVAL;
      return -1;
    case 0x8004500Ful:
      *value = script->caps;
      return 0;
    case 0x80044D76ul:
      *value = 0x030802;
      return 0;
    case 0xC0045005ul:  // the format is taken as asked
      // The argument is left as it came, which the caller reads as its request being granted.
      return 0;
    case 0xC0045006ul:
      // Only the output device gets scripted answers; for the microphone, or a count that is not
      // in the map, the requested value stands.
      if (fd == script->outFd && script->channelAnswers.count(*value)) {
        *value = script->channelAnswers[*value];
      }
      return 0;
    case 0xC0045002ul:
      if (fd == script->outFd) {
        *value = script->speedAnswer;
      }
      return 0;
    case 0x8010500Cul:
      value[3] = script->freeBytes;
      return 0;
    case 0x8010500Dul:
      // The division drops a partial fragment, so inputBytes should be a multiple of 4000: 20000
      // is offered as 5 fragments.
      value[0] = script->inputBytes / 4000;
      value[2] = 4000;
      return 0;
    case 0x40045010ul:
      return 0;
  }
  errno = ENOTTY;
  return -1;
}
ssize_t ScriptedRead(int, void* buffer, size_t bytes) {
  script->reads.push_back(static_cast<int>(bytes));
  memset(buffer, 0, bytes);
  return static_cast<ssize_t>(bytes);
}
// Takes everything it is given and leaves freeBytes as it is, so the free space changes only when
// a test sets it.
ssize_t ScriptedWrite(int fd, const void*, size_t bytes) {
  script->writes.push_back(static_cast<int>(bytes));
  script->writeFds.push_back(fd);
  return static_cast<ssize_t>(bytes);
}
int ScriptedClose(int fd) {
  script->closed.push_back(fd);
  return 0;
}

class OssBackEnd : public ::testing::Test {
protected:
  OssBackEnd() {
    script = &driver;
    ossDriver = {ScriptedOpen, ScriptedFcntl, ScriptedIoctl, ScriptedRead, ScriptedWrite, ScriptedClose};
    s_driver.SetString("oss");
    s_noMic.SetBool(true);
    rig.Take();
  }
  // The shutdown has to come first: it closes the scripted descriptors, which must not reach the
  // real close, and ScriptedClose still needs script.
  ~OssBackEnd() override {
    soundSystemLocal.ShutdownHW();
    ossDriver = ossSystemDriver;
    script = nullptr;
  }
  // Null when no back end is running or it is another one, so call it only after a successful
  // start.
  kyAudioHardwareOSS* Oss() const { return dynamic_cast<kyAudioHardwareOSS*>(soundSystemLocal.GetHardware()); }
  // Steps by the back end's own block length, which depends on the rate the driver answered, so
  // that each step enters the next block.
  std::string StepPrinting(int steps) {
    testing::internal::CaptureStdout();
    rig.Steps(steps, Oss()->GetBlockLengthMs());
    return testing::internal::GetCapturedStdout();
  }

  ossScript_t driver;
  kyBackEndTestRig rig;
};

TEST_F(OssBackEnd, ARegularFileIsNoSoundDeviceAndSoundIsSwitchedOff) {
  // The real calls can open an empty regular file, so the start gets as far as the capabilities
  // query, fails there and has to close the file again.
  ossDriver = ossSystemDriver;
  kyScratchDir scratch("zektoss");
  scratch.Write("dsp", "");
  s_device.SetString(scratch.Path("dsp").c_str());
  EXPECT_FALSE(rig.Start());
  const std::string out = rig.Take();
  EXPECT_NE(out.find("opened sound device '" + scratch.Path("dsp") + "'\n"), std::string::npos) << out;
  EXPECT_NE(out.find("WARNING: ^1ioctl SNDCTL_DSP_GETCAPS failed - driver too old?"), std::string::npos) << out;
  EXPECT_NE(out.find("WARNING: ^1sound subsystem disabled"), std::string::npos) << out;
  EXPECT_NE(out.find("close sound device\n"), std::string::npos) << out;
  EXPECT_TRUE(s_noSound.GetBool());
  EXPECT_EQ(soundSystemLocal.GetHardware(), nullptr);
}

TEST_F(OssBackEnd, ARateWithinFiveHertzIsTakenAndSetsTheBlockLength) {
  struct Case {
    int answer;
    // The limit is inclusive on the low side: 44095 is 5 Hz off and passes, 44094 is 6 off and
    // fails.
    bool opens;
  } cases[] = {{44100, true}, {44103, true}, {44095, true}, {44106, false}, {44094, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A refused start switches sound off, which would otherwise carry over into the next case.
    s_noSound.SetBool(false);
    driver.speedAnswer = c.answer;
    EXPECT_EQ(rig.Start(), c.opens);
    const std::string out = rig.Take();
    if (c.opens) {
      EXPECT_EQ(Oss()->GetRate(), c.answer);
      // A block is 4096 frames, so its length in milliseconds follows the answered rate: about
      // 92.880 at 44100 and 92.874 at 44103.
      EXPECT_DOUBLE_EQ(Oss()->GetBlockLengthMs(), 4096000.0 / c.answer);
      EXPECT_NE(out.find(" - bit rate: 16, channels: 2, frequency: " + std::to_string(c.answer) + "\n"),
                std::string::npos)
          << out;
    } else {
      EXPECT_NE(out.find("ioctl SNDCTL_DSP_SPEED failed to get the requested frequency 44100, got " +
                         std::to_string(c.answer)),
                std::string::npos)
          << out;
      EXPECT_TRUE(s_noSound.GetBool());
    }
  }
}

TEST_F(OssBackEnd, ChannelsFallBackToStereoOnlyWhenTheDriverTakesTwo) {
  struct Case {
    int speakers;
    std::map<int, int> answers;
    bool opens;
    const char* line;
  } cases[] = {
      {6, {{6, 4}}, true, "ioctl SNDCTL_DSP_CHANNELS failed to get the 6 requested channels, got 4"},
      {6, {{6, 2}}, true, "falling back to stereo"},
      {6, {{6, 4}, {2, 1}}, false, "sound subsystem disabled"},
      {2, {{2, 1}}, false, "ioctl SNDCTL_DSP_CHANNELS failed to get the 2 requested channels, got 1"},
      {4, {}, true, "invalid value for s_numberOfSpeakers. Use either 2 or 6"},
      {6, {}, true, "channels: 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    s_noSound.SetBool(false);
    s_numberOfSpeakers.SetInteger(c.speakers);
    driver.channelAnswers = c.answers;
    EXPECT_EQ(rig.Start(), c.opens);
    const std::string out = rig.Take();
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    if (c.opens) {
      // Six speakers remain only when six were asked for and the driver did not change the count.
      // The refused six and the invalid four both end at two, and the setting is rewritten to
      // match.
      const int expected = c.answers.empty() && c.speakers == 6 ? 6 : 2;
      EXPECT_EQ(Oss()->GetChannels(), expected);
      EXPECT_EQ(s_numberOfSpeakers.GetInteger(), expected);
      // One channel of a block takes 4096 samples of 2 bytes, 8192 bytes, which gives 16384 for
      // two speakers and 49152 for six.
      EXPECT_NE(out.find("allocated a mix buffer of " + std::to_string(expected * 8192) + " bytes\n"),
                std::string::npos)
          << out;
    }
  }
}

// Quarters of 4096 bytes at two speakers: only as many go out as the driver has room for, the
// rest follows at the next step, and what is still pending when a new block comes is dropped.
TEST_F(OssBackEnd, WritesWholeQuartersWithinTheFreeSpaceAndDropsWhatANewBlockOverruns) {
  // Room for three of the four quarters in a block of 16384 bytes; they go out as a single write
  // of 12288 bytes.
  driver.freeBytes = 3 * 4096;
  ASSERT_TRUE(rig.Start());
  testing::internal::CaptureStdout();
  rig.Update();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(driver.writes, (std::vector<int>{3 * 4096}));
  EXPECT_EQ(Oss()->GetPendingQuarters(), 1);

  // Room for three again: the last quarter of the first block, then two of the second.
  EXPECT_EQ(StepPrinting(1), "");
  // The scripted free space does not shrink with the writes, so 1 + 2 quarters means that the room
  // for three is shared by both blocks of the step.
  EXPECT_EQ(driver.writes, (std::vector<int>{3 * 4096, 4096, 2 * 4096}));
  EXPECT_EQ(Oss()->GetPendingQuarters(), 2);

  driver.freeBytes = 0;
  // The two quarters left from the second block are dropped, 1024 frames each. The third block
  // then finds no room and stays pending with all four quarters.
  EXPECT_EQ(StepPrinting(1), "kyAudioHardwareOSS::Write: 2048 samples overflowed and dropped\n");
  EXPECT_EQ(driver.writes.size(), 3u);
  EXPECT_EQ(Oss()->GetPendingQuarters(), 4);
}

TEST_F(OssBackEnd, TheMicrophoneIsReadAtMost8192BytesAtATime) {
  s_noMic.SetBool(false);
  ASSERT_TRUE(rig.Start());
  const std::string out = rig.Take();
  EXPECT_NE(out.find("Microphone successfully initialized\n"), std::string::npos) << out;
  kyAudioCaptureBuffer* capture = Oss()->GetCaptureBuffer();
  capture->Start();
  struct Case {
    int offered;
    bool got;
    int bytes;
  } cases[] = {{20000, true, 8192}, {4000, true, 4000}, {0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    driver.inputBytes = c.offered;
    // Cleared for each case, so the list holds just the reads of one Poll. With nothing offered,
    // Poll must return without reading at all.
    driver.reads.clear();
    EXPECT_EQ(capture->Poll(), c.got);
    if (c.got) {
      EXPECT_EQ(driver.reads, (std::vector<int>{c.bytes}));
      const int16_t* data = nullptr;
      EXPECT_EQ(capture->GetData(&data), c.bytes);
    } else {
      EXPECT_TRUE(driver.reads.empty());
    }
  }
  capture->Stop();
  // Input is on offer again, so the refusal below comes from the capture being stopped and not
  // from a lack of data.
  driver.inputBytes = 20000;
  EXPECT_FALSE(capture->Poll());
}

TEST_F(OssBackEnd, AMicrophoneThatCannotOpenOrIsSkippedLeavesOutputWorking) {
  for (bool skip : {true, false}) {
    SCOPED_TRACE(skip);
    s_noMic.SetBool(skip);
    // Just one cause at a time: the first pass skips the microphone by setting, the second tries
    // it and has the open fail.
    driver.micOpenFails = !skip;
    ASSERT_TRUE(rig.Start());
    const std::string out = rig.Take();
    EXPECT_NE(out.find(skip ? "disabled (s_noMic 1)\n" : "failed to open input sound device"), std::string::npos)
        << out;
    EXPECT_FALSE(Oss()->HasMicrophone());
    EXPECT_FALSE(Oss()->GetCaptureBuffer()->Poll());
  }
}

// A process started with standard input closed gets descriptor 0 for the device.
TEST_F(OssBackEnd, ADeviceOpenedAsDescriptorZeroIsUsedAndClosed) {
  // Zero is a valid descriptor, so a back end that took it for "not open" would neither write to
  // it nor close it.
  driver.outFd = 0;
  s_noMic.SetBool(false);
  ASSERT_TRUE(rig.Start());
  rig.Update();
  EXPECT_EQ(driver.writeFds, (std::vector<int>{0}));
  rig.Take();
  soundSystemLocal.ShutdownHW();
  const std::string out = rig.Take();
  EXPECT_NE(out.find("------ OSS Sound Shutdown ------\nclose mic device\nclose sound device\n"), std::string::npos)
      << out;
  // The microphone goes first, then the output, in the same order as the printed lines.
  EXPECT_EQ(driver.closed, (std::vector<int>{6, 0}));
}

TEST_F(OssBackEnd, AnswersOfABackEndWithoutDevicesOfItsOwn) {
  s_numberOfSpeakers.SetInteger(6);
  ASSERT_TRUE(rig.Start());
  kyAudioHardware* hardware = soundSystemLocal.GetHardware();
  const soundLevelMeterImage_t meter = hardware->GetLevelMeterImage(0, false);
  // The OR is zero only if all four fields are zero.
  EXPECT_EQ(meter.width | meter.height | meter.reserved[0] | meter.reserved[1], 0);
  EXPECT_EQ(meter.pixels, nullptr);
  // The answer follows the count the device was opened with, six here, so two is refused although
  // the driver could take it.
  EXPECT_TRUE(hardware->SupportsSpeakerCount(6));
  EXPECT_FALSE(hardware->SupportsSpeakerCount(2));
  soundDeviceList_t devices;
  hardware->ListDevices(false, devices);
  hardware->ListDevices(true, devices);
  EXPECT_EQ(devices.Num(), 0);
}

}  // namespace
