// The 2D drawing interface: rectangles, textured quads, polygons, circles, lines and text on the
// 640 x 480 virtual screen (y down), reached through one global pointer and handed to the game
// module. Operations record commands for the frame's 2D replay; nothing is drawn at once.
#pragma once

#include "corelib/containers/List.h"

class kyMaterial;
class kyVec2;
class kyVec4;
class kyWinding2D;

class zuDeviceContext {
public:
  // Every cached state to its start value (white multiplier, registers 0-3 at 1, clipping on, no font).
  virtual void Reset() = 0;
  // Starts a sequence drawn on a surface in the world (4 x 4 matrix) for views of that number
  // (0: every view).
  virtual void BeginEmitToWorld(const float* matrix, int viewNumber, bool worldFlag) = 0;
  // Starts a screen-space drawing sequence with the cached state reset.
  virtual void BeginEmitFullScreen() = 0;
  virtual void End() = 0;
  // The colour of later drawing (times the multiplier); recorded only when it changes.
  virtual void SetColor(const kyVec4& colour) = 0;
  virtual void SetColorRGBA(float r, float g, float b, float a) = 0;
  // Returns the previous multiplier; takes effect at the next SetColor.
  virtual kyVec4 SetColorMultiplier(const kyVec4& multiplier) = 0;
  // Shader parameter 0..11 carried by the surfaces drawn after it.
  virtual void SetRegister(int index, float value) = 0;
  // Registers 4..11.
  virtual void SetRegisters(const float* values) = 0;
  virtual void EnableClipping(bool enable) = 0;
  // Corner rectangle (left, top, right, bottom), intersected with the current clip at replay.
  virtual void PushClipRect(const float* rect) = 0;
  virtual void PopClipRect() = 0;

  // Primitive recorders: drawn in the current colour, no checks.
  virtual void DrawMaterial(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                            const kyMaterial* material, float angle) = 0;
  virtual void DrawClippedMaterial(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                   const kyMaterial* material, float angle) = 0;
  virtual void DrawClippedMaterialCorners(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                          float c1, float c2, float c3, float c4, const kyMaterial* material,
                                          float angle) = 0;
  virtual void DrawMaterialEx(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                              const kyMaterial* material, int surfaceFlags, float angle) = 0;
  virtual void DrawPolygon(const kyWinding2D& winding, const kyMaterial* material) = 0;
  // The surface maps positions onto the rectangle through registers 4-7.
  virtual void DrawPolygonEx(const kyWinding2D& winding, const kyMaterial* material, float x, float y, float w,
                             float h) = 0;

  // Composite operations: nothing for a null material or an alpha below 1.1920929e-7; otherwise
  // the colour stays current afterwards. A negative size or scale mirrors the texture.
  virtual void DrawMaterialScaledCorners(float x, float y, float w, float h, float c1, float c2, float c3, float c4,
                                         const kyMaterial* material, const kyVec4& colour, float scaleS, float scaleT,
                                         float offsetS, float offsetT, float angle) = 0;
  virtual void DrawMaterialScaled(float x, float y, float w, float h, const kyMaterial* material,
                                  const kyVec4& colour, float scaleS, float scaleT, float offsetS, float offsetT,
                                  float angle) = 0;
  virtual void DrawMaterialScaledRect(const kyVec4* rect, const kyMaterial* material, const kyVec4& colour,
                                      const kyVec2* scale, const kyVec2* offset, float angle) = 0;
  // Corner rectangle (x1, y1, x2, y2).
  virtual void DrawMaterialScaledBounds(const kyVec4* bounds, const kyMaterial* material, const kyVec4& colour,
                                        const kyVec2* scale, const kyVec2* offset, float angle) = 0;
  virtual void DrawMaterialST(float x, float y, float w, float h, const kyMaterial* material, const kyVec4& colour,
                              const kyVec2* st1, const kyVec2* st2) = 0;
  virtual void DrawMaterialRotatedST(float angle, float x, float y, float w, float h, const kyMaterial* material,
                                     const kyVec4& colour) = 0;
  virtual void DrawColoredPolygon(const kyWinding2D& winding, const kyMaterial* material, const kyVec4& colour) = 0;
  virtual void DrawFilledRect(float x, float y, float w, float h, const kyVec4& colour) = 0;
  virtual void DrawClippedFilledRect(float x, float y, float w, float h, const kyVec4& colour) = 0;
  virtual void DrawRect(float x, float y, float w, float h, float lineWidth, const kyVec4& colour) = 0;
  virtual void DrawClippedRect(float x, float y, float w, float h, float lineWidth, const kyVec4& colour) = 0;
  // Filled ellipse of at most 32 points; radius (rx, ry), texture circle (s, t, radius s, radius t).
  virtual void DrawMaterialCircle(float cx, float cy, const kyVec2* radius, int segments, const kyVec4* texCircle,
                                  const kyMaterial* material, const kyVec4& colour, float angle) = 0;
  virtual void DrawMaterialCircleST(float cx, float cy, const kyVec2* radius, int segments, const kyVec4* texCircle,
                                    const kyMaterial* material, const kyVec4& colour, float angle, float x, float y,
                                    float w, float h) = 0;
  virtual void DrawCircle(float cx, float cy, const kyVec2* radius, float width, int segments,
                          const kyVec4& colour) = 0;
  virtual void DrawMaterialLine(const kyVec2* p1, const kyVec2* p2, float halfWidth, const kyMaterial* material,
                                const kyVec4& colour) = 0;
  virtual void DrawLine(const kyVec2* p1, const kyVec2* p2, float halfWidth, const kyVec4& colour) = 0;
  // Filled sector of fraction of a turn ending at the start angle; a null material is the current one.
  virtual void DrawArc(float cx, float cy, float radius, int segments, float fraction, const kyVec4& colour,
                       float startAngle, const kyMaterial* material) = 0;
  virtual void DrawArcST(float cx, float cy, float radius, int segments, float fraction, const kyVec4& colour,
                         float x, float y, float w, float h, float startAngle, const kyMaterial* material) = 0;
  virtual void DrawPie(float cx, float cy, float radius, float lineWidth, int segments, float fraction,
                       const kyVec4& colour, float startAngle) = 0;
  // Clock wipe of the rectangle around (x, y); the visible part is 1 - fraction of a turn from
  // 12 o'clock, or its complement with reverse.
  virtual void DrawRadialWipe(float x, float y, float halfWidth, float halfHeight, float fraction,
                              const kyVec4& colour, const kyMaterial* material, bool reverse, const kyVec2* st0,
                              const kyVec2* st1) = 0;

  // A handle for the font, -1 when it cannot be registered.
  virtual int RegisterFont(const char* name) = 0;
  virtual void FreeFont(int handle) = 0;
  virtual int GetFontHeight(int handle, int pointSize) = 0;
  virtual void SetFont(int handle) = 0;
  virtual void SetFontSize(int pointSize) = 0;
  // Text in the corner rectangle (left, top, right, bottom); nothing while the colour's alpha is 0.
  virtual void DrawText(const wchar_t* text, const float* rect, int flags) = 0;
  virtual void GetTextDimensions(const wchar_t* text, const float* rect, int flags, int handle, int pointSize,
                                 int* width, int* height, float* scale, int* advances, kyList<int>* lineBreaks) = 0;
  virtual void SetIgnoreAspectRatio(bool ignore) = 0;
  // Horizontal scale of full-screen drawing: the virtual screen is 640 / scale wide.
  virtual float GetAspectRatioScale() = 0;

protected:
  ~zuDeviceContext() = default;
};

extern zuDeviceContext* deviceContext;
