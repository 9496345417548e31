// Screenshots: pictures rendered again for the purpose, at any size (tile by tile when larger than
// the window), optionally averaged over jittered frames, written as 32-bit TGA files.
#pragma once

#include <cstdint>

#include "corelib/text/Str.h"
#include "renderer/RenderWorld.h"

class kyCmdArgs;

// Sizes a screenshot may have per side; anything else is refused before buffers are sized.
constexpr int SCREENSHOT_MAX_SIDE = 16384;

// Renders and writes width x height pixels to fileName under fs_userpath. True only when the whole
// file was written. view null draws the whole screen again through the session.
bool R_TakeScreenshot(int width, int height, const char* fileName, int blends, const renderView_t* view,
                      bool useOffscreen, bool mirror);
// Renders the picture tile by tile into rgba (width x height x 4 bytes, rows bottom first).
void R_CaptureTiles(int width, int height, uint8_t* rgba, const renderView_t* view);
// Advances the counter to the first free "<base>NNNNN.tga"; false when none is left below 99999.
bool R_NextScreenshotName(int& counter, const char* base, kyStr& name);
// The TGA header of a width x height 32-bit picture, rows bottom first.
void R_ScreenshotHeader(uint8_t header[18], int width, int height);

void R_Screenshot_f(const kyCmdArgs& args);
// True while a screenshot's frames are rendered.
bool R_ScreenshotInProgress();

// The window size the renderer last drew a frame at.
void R_GetWindowSize(int& width, int& height);
