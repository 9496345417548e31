// How much video memory the machine has: the setting, the NVIDIA driver's own report, the DRI
// memory report, or a guess.
#include <X11/Xlib.h>
#include <NVCtrl/NVCtrl.h>
#include <NVCtrl/NVCtrlLib.h>
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLimp.h"
#include "platform/linux/PlatformLocal.h"

// Finds the video memory size in megabytes once and caches it for later calls. Sys_GetVideoRam
// takes the first answer among the cvar, a fixed value for a dedicated server, the NVIDIA driver
// and the DRI report, and falls back to 128. A helper's 0 means "ask the next source", while -1
// from NVidiaVideoRam ends the search.
kyCVar sys_videoRam("sys_videoRam", "0", CVF_INTEGER | CVF_SYSTEM | CVF_NOCHEAT | CVF_ARCHIVE,
                    "Texture memory on the video card (in megabytes) - 0: autodetect", 0.0f, 1024.0f);

static const char* const UMM_PATH = "/proc/dri/0/umm";
static const char UMM_PATTERN[] = "total      LFB  =";

int Sys_VideoRamFromUmmReport(const char* text, int length) {
  const size_t patternLength = sizeof(UMM_PATTERN) - 1;
  const char* end = text + length;
  for (const char* line = text; line < end;) {
    const char* lineEnd = static_cast<const char*>(memchr(line, '\n', end - line));
    if (!lineEnd) {
      lineEnd = end;
    }
    size_t lineLength = lineEnd - line;
    // The line must be longer than the pattern, so at least one character is left to read as the
    // number.
    if (lineLength > patternLength && memcmp(line, UMM_PATTERN, patternLength) == 0) {
      char number[64];
      size_t digits = lineLength - patternLength < sizeof(number) - 1 ? lineLength - patternLength : sizeof(number) - 1;
      // The text has no terminator, so strtol gets a terminated copy of at most 63 characters.
      memcpy(number, line + patternLength, digits);
      number[digits] = '\0';
      long bytes = strtol(number, nullptr, 10);
      // Bytes become units of 16 MB, so the result is rounded to a multiple of 16: 130023424 bytes
      // are 124 MB, or 7.75 units, which round to 8 and return 128. Anything under 8 MB rounds to
      // 0, the same as no match.
      float sixteenths = static_cast<float>(bytes) * (1.0f / 1048576.0f) * 0.0625f;
      return static_cast<int>(std::lround(sixteenths)) * 16;
    }
    line = lineEnd + 1;
  }
  return 0;
}

// The NVIDIA driver's answer in megabytes, 0 when it gives none; -1 without an X display.
static int NVidiaVideoRam() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    common->Printf("Could not open the X display\n");
    return -1;
  }
  int screen = DefaultScreen(display);
  int eventBase = 0;
  int errorBase = 0;
  if (XNVCTRLQueryExtension(display, &eventBase, &errorBase)) {
    common->Printf("found XNVCtrl extension %d.%d\n", eventBase, errorBase);
    if (!XNVCTRLIsNvScreen(display, screen)) {
      common->Printf("default screen %d is not controlled by NVIDIA driver\n", screen);
    } else {
      int kilobytes = 0;
      if (XNVCTRLQueryAttribute(display, screen, 0, NV_CTRL_VIDEO_RAM, &kilobytes)) {
        XCloseDisplay(display);
        // Set only when the driver has reported its memory, so detection also changes a renderer
        // setting. A configured sys_videoRam skips this.
        cvarSystem->SetCVarBool("r_useFBODestinationBuffer", true);
        return kilobytes / 1024;
      }
      common->Printf("XNVCtrlQueryAttribute NV_CTRL_VIDEO_RAM failed\n");
    }
  }
  XCloseDisplay(display);
  return 0;
}

static int UmmVideoRam() {
  common->Printf("trying %s\n", UMM_PATH);
  int fd = open(UMM_PATH, O_RDONLY);
  if (fd == -1) {
    return 0;
  }
  char text[1024];
  // One read of at most 1024 bytes; the line has to lie within it to be found.
  ssize_t length = read(fd, text, sizeof(text));
  if (length < 0) {
    common->Printf("read %s failed: %s\n", UMM_PATH, strerror(errno));
    close(fd);
    return 0;
  }
  int megabytes = Sys_VideoRamFromUmmReport(text, static_cast<int>(length));
  if (megabytes == 0) {
    common->Printf("'%s' not matched in %s\n", UMM_PATTERN, UMM_PATH);
  }
  close(fd);
  return megabytes;
}

int Sys_GetVideoRam() {
  static int cached = 0;
  // 0 marks "not asked yet", so a change to sys_videoRam after the first answer has no effect.
  if (cached) {
    return cached;
  }
  if (sys_videoRam.GetInteger()) {
    cached = sys_videoRam.GetInteger();
    common->Printf("sys_videoRam is set to %d, override and skip detection\n", cached);
    return cached;
  }
  if (Sys_IsDedicatedServer()) {
    // the answer without a display, without trying to open one
    cached = 64;
    return cached;
  }
  common->Printf("detecting video ram (set sys_videoRam on command line to override) ..\n");
  int megabytes = NVidiaVideoRam();
  // Without a display the answer is 64 at once, and the DRI report is not tried.
  if (megabytes == -1) {
    cached = 64;
    return cached;
  }
  if (megabytes == 0) {
    megabytes = UmmVideoRam();
  }
  if (megabytes == 0) {
    common->Printf("guess failed, return default low-end VRAM setting ( 128MB VRAM )\n");
    megabytes = 128;
  }
  cached = megabytes;
  return cached;
}
