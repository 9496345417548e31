// The 2D drawing interface: rectangles, textured quads and text on the 640 x 480 virtual screen,
// reached through one global pointer and handed to the game module.
#pragma once

class kyMaterial;
class kyVec4;

class zuDeviceContext {
public:
  // Starts a screen-space drawing sequence with the cached state reset.
  virtual void BeginEmitFullScreen() = 0;
  virtual void End() = 0;
  // The colour of later drawing.
  virtual void SetColor(const kyVec4& colour) = 0;
  virtual void SetColorRGBA(float r, float g, float b, float a) = 0;
  // A textured rectangle in the current colour, unclipped.
  virtual void DrawMaterial(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                            const kyMaterial* material, float angle) = 0;
  // Horizontal scale of full-screen drawing: the virtual screen is 640 / scale wide.
  virtual float GetAspectRatioScale() = 0;

protected:
  ~zuDeviceContext() = default;
};

extern zuDeviceContext* deviceContext;
