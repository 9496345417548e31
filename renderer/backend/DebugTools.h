// The back end's debug displays that the render system's console commands switch on.
#pragma once

#include <atomic>

class kyImage;

// The image the "testImage" command chose (owned by the image manager); null draws nothing.
extern std::atomic<kyImage*> rendererTestImage;

// Draws the test image centred across the bottom of the frame, at most half the frame high, over
// whatever the frame holds; nothing without a test image or GL.
void RB_TestImage();
