// The table of selectable video modes, the window request built from the video settings, and
// the commands that list the modes and apply a changed request.
#pragma once

#include <cstdint>

struct videoModeParms_t;

// aspect: 0 4:3, 1 16:9, 2 16:10, 3 5:4.
struct vidMode_t {
  const char* description;
  int32_t width;
  int32_t height;
  int32_t aspect;
  bool fullscreenAvailable;
};

constexpr int NUM_VIDEO_MODES = 26;

// Entry index (0-25); the caller keeps the index in range.
vidMode_t* Com_GetVideoMode(int index);
// Asks the window which sizes it can show full screen (common start-up).
void Com_InitVideoModeAvailability();
// The request from r_mode (the table, or r_customWidth/Height for -1), r_fullscreen (false when
// windowed), r_displayRefresh and r_multiSamples. An r_mode outside the table is warned about and
// the default mode is used, so no field is ever left unset.
void Com_BuildVideoModeParms(videoModeParms_t& parms, bool windowed);
// Opens the window from the settings (start-up), unless the renderer is skipped or the server is
// dedicated.
void Com_InitVideo();
void Com_RegisterVideoCommands();
