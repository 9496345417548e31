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
  // Shader parameter 0..11 carried by the surfaces drawn after it.
  virtual void SetRegister(int index, float value) = 0;
  // A textured rectangle in the current colour, unclipped.
  virtual void DrawMaterial(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                            const kyMaterial* material, float angle) = 0;
  // Sets the colour and draws the material clipped; nothing for a transparent colour.
  virtual void DrawMaterialScaled(float x, float y, float w, float h, const kyMaterial* material,
                                  const kyVec4& colour, float scaleS, float scaleT, float offsetS, float offsetT,
                                  float angle) = 0;
  // Nothing when the alpha is below 1.1920929e-7; otherwise the colour stays current afterwards.
  virtual void DrawClippedFilledRect(float x, float y, float w, float h, const kyVec4& colour) = 0;
  // A handle for the font, -1 when it cannot be registered.
  virtual int RegisterFont(const char* name) = 0;
  virtual void FreeFont(int handle) = 0;
  virtual void SetFont(int handle) = 0;
  virtual void SetFontSize(int pointSize) = 0;
  // Text in the corner rectangle (left, top, right, bottom); nothing while the colour's alpha is 0.
  virtual void DrawText(const wchar_t* text, const float* rect, int flags) = 0;
  // Horizontal scale of full-screen drawing: the virtual screen is 640 / scale wide.
  virtual float GetAspectRatioScale() = 0;

protected:
  ~zuDeviceContext() = default;
};

extern zuDeviceContext* deviceContext;
