// The back end's debug displays that the render system's console commands switch on.
#pragma once

#include <atomic>
#include <cstdint>

class kyImage;
class kyMaterial;

// The image the "testImage" command chose (owned by the image manager); null draws nothing.
extern std::atomic<kyImage*> rendererTestImage;

// Draws the test image centred across the bottom of the frame, at most half the frame high, over
// whatever the frame holds; nothing without a test image or GL.
void RB_TestImage();

// Draws the material over the whole view (a 640 x 480 virtual screen) through the shader passes,
// its vertexes coloured with the packed RGBA colour (red in the lowest byte); the view's projection
// is restored afterwards. Nothing without a view or when the vertex cache refuses the quad.
void RB_DrawFullScreenMaterial(const kyMaterial* material, uint32_t packedColor);
