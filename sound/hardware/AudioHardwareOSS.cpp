// The OSS back end: opening and configuring the device file, quarter-block writes within the
// driver's free output space, and the microphone on a second descriptor of the same file.
#include "sound/hardware/AudioHardwareOSS.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "sound/SoundCVars.h"
#include "sound/hardware/ForwardingAudioDevice.h"
#include "sound/hardware/OSSDriver.h"

kyCVar s_noMic("s_noMic", "0", CVF_ARCHIVE | CVF_BOOL | CVF_SOUND, "skip microphone initialization");
kyCVar s_device("s_device", "/dev/dsp", CVF_ARCHIVE | CVF_SYSTEM, "OSS sound device to use");

namespace {

int SystemOpen(const char* path, int flags) { return ::open(path, flags); }
int SystemFcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int SystemIoctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }

}  // namespace

const zuOSSDriver ossSystemDriver = {SystemOpen, SystemFcntl, SystemIoctl, ::read, ::write, ::close};
zuOSSDriver ossDriver = ossSystemDriver;

namespace {

constexpr unsigned long OSS_SNDCTL_SYSINFO = 0x84E05801ul;
constexpr unsigned long OSS_SNDCTL_DSP_GETCAPS = 0x8004500Ful;
constexpr unsigned long OSS_GETVERSION_REQUEST = 0x80044D76ul;
constexpr unsigned long OSS_SNDCTL_DSP_SETFMT = 0xC0045005ul;
constexpr unsigned long OSS_SNDCTL_DSP_CHANNELS = 0xC0045006ul;
constexpr unsigned long OSS_SNDCTL_DSP_SPEED = 0xC0045002ul;
constexpr unsigned long OSS_SNDCTL_DSP_GETOSPACE = 0x8010500Cul;
constexpr unsigned long OSS_SNDCTL_DSP_GETISPACE = 0x8010500Dul;
constexpr unsigned long OSS_SNDCTL_DSP_SETTRIGGER = 0x40045010ul;

constexpr int DSP_CAP_TRIGGER = 0x1000;
constexpr int DSP_CAP_INPUT = 0x10000;
constexpr int FORMAT_S16_LE = 16;
constexpr int PCM_ENABLE_INPUT = 1;
constexpr int QUARTER_FRAMES = SOUND_BLOCK_FRAMES / 4;
constexpr int CAPTURE_BYTES = 8192;

// The driver's answer to the system-information request: its product and version strings lead
// a record of 1248 bytes.
struct ossSysInfo_t {
  char product[32];
  char version[32];
  char rest[1248 - 64];
};
static_assert(sizeof(ossSysInfo_t) == 1248, "the request's size field says 1248 bytes");

// The answer of the output- and input-space requests.
struct ossBufferInfo_t {
  int32_t fragments;
  int32_t fragmentsTotal;
  int32_t fragmentSize;
  int32_t bytes;
};
static_assert(sizeof(ossBufferInfo_t) == 16, "the request's size field says 16 bytes");

const char* ErrorText() { return strerror(errno); }

// Clears the non-blocking flag the device was opened with; the failed step's message, or null.
const char* MakeBlocking(int fd) {
  const int flags = ossDriver.fcntl(fd, F_GETFL, 0);
  if (flags == -1) {
    return "failed fcntl F_GETFL on sound device '%s': %s";
  }
  if (ossDriver.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
    return "failed to clear O_NONBLOCK on sound device '%s': %s";
  }
  return nullptr;
}

}  // namespace

kyAudioHardwareOSS::~kyAudioHardwareOSS() {
  Close(true);
}

bool kyAudioHardwareOSS::Initialize() {
  kyLib::common->Printf("------ OSS Sound Initialization ------\n");
  kyAudioHardware::Initialize();
  if (fd != -1) {
    Close(true);
  }
  const char* device = s_device.GetString();
  fd = ossDriver.open(device, O_WRONLY | O_NONBLOCK);
  if (fd == -1) {
    kyLib::common->Warning("failed to open output sound device '%s': %s", device, ErrorText());
    return GiveUp();
  }
  if (const char* failure = MakeBlocking(fd)) {
    kyLib::common->Warning(failure, device, ErrorText());
    return GiveUp();
  }
  kyLib::common->Printf("opened sound device '%s'\n", device);

  ossSysInfo_t info;
  memset(&info, 0, sizeof(info));
  if (ossDriver.ioctl(fd, OSS_SNDCTL_SYSINFO, &info) == -1) {
    kyLib::common->Printf(
        "ioctl SNDCTL_SYSINFO failed: %s\n(only some OSS implementations answer it; with the kernel's OSS or "
        "ALSA's OSS emulation this can be ignored)\n",
        ErrorText());
  } else {
    info.product[sizeof(info.product) - 1] = '\0';
    info.version[sizeof(info.version) - 1] = '\0';
    kyLib::common->Printf("%s: %s %s\n", device, info.product, info.version);
  }

  int caps = 0;
  if (ossDriver.ioctl(fd, OSS_SNDCTL_DSP_GETCAPS, &caps) == -1) {
    kyLib::common->Warning("ioctl SNDCTL_DSP_GETCAPS failed - driver too old?");
    return GiveUp();
  }
  kyLib::common->DPrintf("driver rev %d - capabilities %d\n", caps & 0xFF, caps);
  int version = 0;
  if (ossDriver.ioctl(fd, OSS_GETVERSION_REQUEST, &version) == -1) {
    kyLib::common->Warning("ioctl OSS_GETVERSION failed");
    return GiveUp();
  }
  char running[16];
  char compiled[16];
  snprintf(running, sizeof(running), "%d.%d.%d", (version >> 16) & 0xFF, (version >> 8) & 0xFF, version & 0xFF);
  snprintf(compiled, sizeof(compiled), "%d.%d.%d", 4, 0, 2);
  kyLib::common->DPrintf("OSS interface version %s - compile time %s\n", running, compiled);
  if (!(caps & DSP_CAP_TRIGGER)) {
    kyLib::common->Warning("driver doesn't have DSP_CAP_TRIGGER capability");
    return GiveUp();
  }

  int format = FORMAT_S16_LE;
  if (ossDriver.ioctl(fd, OSS_SNDCTL_DSP_SETFMT, &format) == -1) {
    kyLib::common->Warning("ioctl SNDCTL_DSP_SETFMT %d failed: %s", FORMAT_S16_LE, ErrorText());
    return GiveUp();
  }
  if (format != FORMAT_S16_LE) {
    kyLib::common->Warning("ioctl SNDCTL_DSP_SETFMT failed to get the requested sample format %d, got %d",
                           FORMAT_S16_LE, format);
    return GiveUp();
  }
  sampleFormat = format;

  if (s_numberOfSpeakers.GetInteger() != 2 && s_numberOfSpeakers.GetInteger() != 6) {
    kyLib::common->Warning("invalid value for s_numberOfSpeakers. Use either 2 or 6");
    s_numberOfSpeakers.SetInteger(2);
  }
  const int requested = s_numberOfSpeakers.GetInteger();
  channels = requested;
  if (ossDriver.ioctl(fd, OSS_SNDCTL_DSP_CHANNELS, &channels) == -1) {
    kyLib::common->Warning("ioctl SNDCTL_DSP_CHANNELS %d failed: %s", requested, ErrorText());
    return GiveUp();
  }
  if (channels != requested) {
    kyLib::common->Warning("ioctl SNDCTL_DSP_CHANNELS failed to get the %d requested channels, got %d", requested,
                           channels);
    if (channels != 2) {
      if (requested == 2) {
        return GiveUp();
      }
      channels = 2;
      if (ossDriver.ioctl(fd, OSS_SNDCTL_DSP_CHANNELS, &channels) == -1) {
        kyLib::common->Warning("ioctl SNDCTL_DSP_CHANNELS fallback to 2 failed: %s", ErrorText());
        return GiveUp();
      }
      if (channels != 2) {
        return GiveUp();
      }
    }
    kyLib::common->Warning("falling back to stereo");
    s_numberOfSpeakers.SetInteger(2);
  }

  int speed = SOUND_MIX_RATE;
  if (ossDriver.ioctl(fd, OSS_SNDCTL_DSP_SPEED, &speed) == -1) {
    kyLib::common->Warning("ioctl SNDCTL_DSP_SPEED %d failed: %s", SOUND_MIX_RATE, ErrorText());
    return GiveUp();
  }
  if (abs(speed - SOUND_MIX_RATE) >= 6) {
    kyLib::common->Warning("ioctl SNDCTL_DSP_SPEED failed to get the requested frequency %d, got %d", SOUND_MIX_RATE,
                           speed);
    return GiveUp();
  }
  rate = speed;

  kyLib::common->Printf("%s - bit rate: %d, channels: %d, frequency: %d\n", device, sampleFormat, channels, rate);
  mixBufferSize = channels * SOUND_BLOCK_FRAMES * 2;
  mixBuffer = static_cast<int16_t*>(calloc(1, static_cast<size_t>(mixBufferSize)));
  kyLib::common->Printf("allocated a mix buffer of %d bytes\n", mixBufferSize);
  kyLib::common->Printf("--------------------------------------\n");
  blockLengthMs = 4096000.0 / rate;
  pendingQuarters = 0;
  freeQuarters = 0;
  InitMicrophone();
  return true;
}

bool kyAudioHardwareOSS::GiveUp() {
  Close(false);
  s_noSound.SetBool(true);
  kyLib::common->Warning("sound subsystem disabled");
  kyLib::common->Printf("--------------------------------------\n");
  return false;
}

void kyAudioHardwareOSS::CloseMicrophone() {
  if (micFd == -1) {
    return;
  }
  kyLib::common->Printf("close mic device\n");
  if (ossDriver.close(micFd) == -1) {
    kyLib::common->Warning("failed to close mic device: %s", ErrorText());
  }
  micFd = -1;
}

void kyAudioHardwareOSS::Close(bool banner) {
  if (fd == -1) {
    return;
  }
  if (banner) {
    kyLib::common->Printf("------ OSS Sound Shutdown ------\n");
  }
  CloseMicrophone();
  free(mixBuffer);
  mixBuffer = nullptr;
  pendingQuarters = 0;
  kyLib::common->Printf("close sound device\n");
  if (ossDriver.close(fd) == -1) {
    kyLib::common->Warning("failed to close sound device: %s", ErrorText());
  }
  fd = -1;
  if (banner) {
    kyLib::common->Printf("--------------------------------\n");
  }
}

void kyAudioHardwareOSS::Shutdown() { Close(true); }

void kyAudioHardwareOSS::InitMicrophone() {
  kyLib::common->Printf("-------- OSS Microphone Init ---------\n");
  if (s_noMic.GetBool()) {
    kyLib::common->Printf("disabled (s_noMic 1)\n");
    kyLib::common->Printf("--------------------------------------\n");
    return;
  }
  const char* device = s_device.GetString();
  micFd = ossDriver.open(device, O_RDONLY | O_NONBLOCK);
  if (micFd == -1) {
    kyLib::common->Warning("failed to open input sound device '%s': %s", device, ErrorText());
    DisableMicrophone();
    return;
  }
  if (const char* failure = MakeBlocking(micFd)) {
    kyLib::common->Warning(failure, device, ErrorText());
    DisableMicrophone();
    return;
  }
  int caps = 0;
  if (ossDriver.ioctl(micFd, OSS_SNDCTL_DSP_GETCAPS, &caps) == -1) {
    kyLib::common->Warning("ioctl SNDCTL_DSP_GETCAPS on input device failed");
    DisableMicrophone();
    return;
  }
  if (!(caps & DSP_CAP_INPUT)) {
    kyLib::common->Warning(
        "SNDCTL_DSP_GETCAPS reports this device doesn't support input\n(some implementations don't report this flag)");
  }
  int micChannels = 1;
  if (ossDriver.ioctl(micFd, OSS_SNDCTL_DSP_CHANNELS, &micChannels) == -1) {
    kyLib::common->Warning("failed to set mono on input device");
    DisableMicrophone();
    return;
  }
  int format = FORMAT_S16_LE;
  if (ossDriver.ioctl(micFd, OSS_SNDCTL_DSP_SETFMT, &format) == -1) {
    kyLib::common->Warning("ioctl SNDCTL_DSP_SETFMT %d failed: %s", FORMAT_S16_LE, ErrorText());
    DisableMicrophone();
    return;
  }
  if (format != FORMAT_S16_LE) {
    kyLib::common->Warning("ioctl SNDCTL_DSP_SETFMT failed to get the requested sample format %d, got %d",
                           FORMAT_S16_LE, format);
    DisableMicrophone();
    return;
  }
  int micRate = 22050;
  if (ossDriver.ioctl(micFd, OSS_SNDCTL_DSP_SPEED, &micRate) == -1) {
    kyLib::common->Warning("ioctl SNDCTL_DSP_SPEED %d failed: %s", 22050, ErrorText());
    DisableMicrophone();
    return;
  }
  int trigger = 0;
  if (ossDriver.ioctl(micFd, OSS_SNDCTL_DSP_SETTRIGGER, &trigger) == -1) {
    kyLib::common->Warning("SNDCTL_DSP_SETTRIGGER m_input_fd 0 failed: %d %s\n", errno, ErrorText());
    DisableMicrophone();
    return;
  }
  trigger = PCM_ENABLE_INPUT;
  if (ossDriver.ioctl(micFd, OSS_SNDCTL_DSP_SETTRIGGER, &trigger) == -1) {
    kyLib::common->Warning("SNDCTL_DSP_SETTRIGGER m_input_fd PCM_ENABLE_INPUT failed: %d %s\n", errno, ErrorText());
    DisableMicrophone();
    return;
  }
  kyLib::common->Printf("bit rate: %d, channels: %d, frequency: %d\n", format, micChannels, micRate);
  kyLib::common->Printf("Microphone successfully initialized\n");
  kyLib::common->Printf("--------------------------------------\n");
}

void kyAudioHardwareOSS::DisableMicrophone() {
  CloseMicrophone();
  kyLib::common->Warning("microphone is disabled");
  kyLib::common->Printf("--------------------------------------\n");
}

void kyAudioHardwareOSS::ServiceOutput() {
  if (fd == -1) {
    return;
  }
  ossBufferInfo_t space = {};
  if (ossDriver.ioctl(fd, OSS_SNDCTL_DSP_GETOSPACE, &space) == -1) {
    Sys_Printf("ioctl SNDCTL_DSP_GETOSPACE failed: %s\n", ErrorText());
    return;
  }
  const uint32_t bytes = static_cast<uint32_t>(space.bytes);
  freeQuarters = static_cast<int>(bytes * 4u / static_cast<uint32_t>(mixBufferSize));
  if (pendingQuarters) {
    Write(true);
  }
}

int kyAudioHardwareOSS::Write(bool flush) {
  if (fd == -1 || !mixBuffer) {
    return 0;
  }
  if (!flush) {
    if (pendingQuarters) {
      Sys_Printf("kyAudioHardwareOSS::Write: %d samples overflowed and dropped\n", pendingQuarters * QUARTER_FRAMES);
    }
    pendingQuarters = 4;
  }
  if (freeQuarters <= 0) {
    return 0;
  }
  const int quarters = pendingQuarters < freeQuarters ? pendingQuarters : freeQuarters;
  const int quarterBytes = channels * QUARTER_FRAMES * 2;
  const int bytes = quarters * quarterBytes;
  const uint8_t* from = reinterpret_cast<const uint8_t*>(mixBuffer) + (4 - pendingQuarters) * quarterBytes;
  const ssize_t written = ossDriver.write(fd, from, static_cast<size_t>(bytes));
  if (written == -1) {
    Sys_Printf("write to audio fd failed: %s\n", ErrorText());
    return 0;
  }
  if (written != bytes) {
    Sys_Printf("short write to audio fd: wrote %d out of %d\n", static_cast<int>(written), mixBufferSize);
    return 0;
  }
  pendingQuarters -= quarters;
  // The driver's space is used up by what was just written, until the next query.
  freeQuarters -= quarters;
  return quarters;
}

bool kyAudioHardwareOSS::ReadCapture() {
  if (micFd == -1) {
    return false;
  }
  ossBufferInfo_t space = {};
  if (ossDriver.ioctl(micFd, OSS_SNDCTL_DSP_GETISPACE, &space) == -1) {
    Sys_Printf("SNDCTL_DSP_GETISPACE failed: %d - %s\n", errno, ErrorText());
    return false;
  }
  int size = space.fragments * space.fragmentSize;
  if (size <= 0) {
    return false;
  }
  if (size > CAPTURE_BYTES) {
    size = CAPTURE_BYTES;
  }
  const ssize_t got = ossDriver.read(micFd, captureBuffer, static_cast<size_t>(size));
  if (got == -1) {
    Sys_Printf("read m_input_fd failed: %d - %s\n", errno, ErrorText());
    return false;
  }
  if (got != size) {
    Sys_Printf("short read from m_input_fd: %d %d\n", static_cast<int>(got), size);
  }
  capturedBytes = static_cast<int>(got);
  return true;
}
