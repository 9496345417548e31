// The device context: validates each 2D operation, turns shapes into primitive commands and records
// them into the GUI model, recording state commands only when the state changes.
#pragma once

#include <cstdint>

#include "corelib/math/Vector.h"
#include "renderer/DeviceContext.h"

// Declares the recording implementation of the abstract device context, together with the state it
// caches between calls. Callers work through the base interface: a Begin method opens a batch,
// setters and draw calls fill it, and End closes it. The private helpers build outlines shared by
// several draw methods, and commands reach the GUI model through one accessor that fetches it on
// first use. The cached fields mirror what has been recorded so far, so state changed in the model
// by another route would go unnoticed here.
class zuGuiModel;

class zuDeviceContextLocal : public zuDeviceContext {
public:
  // Also drops the aspect override and the colour multiplier, so both have to be set again after
  // each Begin.
  void Reset() override;
  void BeginEmitToWorld(const float* matrix, int viewNumber, bool worldFlag) override;
  void BeginEmitFullScreen() override;
  void End() override;
  void SetColor(const kyVec4& colour) override;
  void SetColorRGBA(float r, float g, float b, float a) override;
  // Returns the multiplier it replaces, so a caller can tint a nested group and then put the old
  // value back.
  kyVec4 SetColorMultiplier(const kyVec4& multiplier) override;
  // Valid indices are 0 to 11; others are ignored.
  void SetRegister(int index, float value) override;
  void SetRegisters(const float* values) override;
  void EnableClipping(bool enable) override;
  void PushClipRect(const float* rect) override;
  void PopClipRect() override;
  void DrawMaterial(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                    const kyMaterial* material, float angle) override;
  void DrawClippedMaterial(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                           const kyMaterial* material, float angle) override;
  void DrawClippedMaterialCorners(float x, float y, float w, float h, float s1, float t1, float s2, float t2, float c1,
                                  float c2, float c3, float c4, const kyMaterial* material, float angle) override;
  // The form of DrawMaterial that lets the caller choose the surface flags.
  void DrawMaterialEx(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                      const kyMaterial* material, int surfaceFlags, float angle) override;
  void DrawPolygon(const kyWinding2D& winding, const kyMaterial* material) override;
  void DrawPolygonEx(const kyWinding2D& winding, const kyMaterial* material, float x, float y, float w,
                     float h) override;
  // Negative sizes or scales mirror the image; the offset is where the texture coordinates start.
  void DrawMaterialScaledCorners(float x, float y, float w, float h, float c1, float c2, float c3, float c4,
                                 const kyMaterial* material, const kyVec4& colour, float scaleS, float scaleT,
                                 float offsetS, float offsetT, float angle) override;
  void DrawMaterialScaled(float x, float y, float w, float h, const kyMaterial* material, const kyVec4& colour,
                          float scaleS, float scaleT, float offsetS, float offsetT, float angle) override;
  void DrawMaterialScaledRect(const kyVec4* rect, const kyMaterial* material, const kyVec4& colour,
                              const kyVec2* scale, const kyVec2* offset, float angle) override;
  void DrawMaterialScaledBounds(const kyVec4* bounds, const kyMaterial* material, const kyVec4& colour,
                                const kyVec2* scale, const kyVec2* offset, float angle) override;
  void DrawMaterialST(float x, float y, float w, float h, const kyMaterial* material, const kyVec4& colour,
                      const kyVec2* st1, const kyVec2* st2) override;
  void DrawMaterialRotatedST(float angle, float x, float y, float w, float h, const kyMaterial* material,
                             const kyVec4& colour) override;
  void DrawColoredPolygon(const kyWinding2D& winding, const kyMaterial* material, const kyVec4& colour) override;
  void DrawFilledRect(float x, float y, float w, float h, const kyVec4& colour) override;
  void DrawClippedFilledRect(float x, float y, float w, float h, const kyVec4& colour) override;
  void DrawRect(float x, float y, float w, float h, float lineWidth, const kyVec4& colour) override;
  void DrawClippedRect(float x, float y, float w, float h, float lineWidth, const kyVec4& colour) override;
  void DrawMaterialCircle(float cx, float cy, const kyVec2* radius, int segments, const kyVec4* texCircle,
                          const kyMaterial* material, const kyVec4& colour, float angle) override;
  void DrawMaterialCircleST(float cx, float cy, const kyVec2* radius, int segments, const kyVec4* texCircle,
                            const kyMaterial* material, const kyVec4& colour, float angle, float x, float y, float w,
                            float h) override;
  // The width grows outward from the radius.
  void DrawCircle(float cx, float cy, const kyVec2* radius, float width, int segments, const kyVec4& colour) override;
  void DrawMaterialLine(const kyVec2* p1, const kyVec2* p2, float halfWidth, const kyMaterial* material,
                        const kyVec4& colour) override;
  void DrawLine(const kyVec2* p1, const kyVec2* p2, float halfWidth, const kyVec4& colour) override;
  // fraction is the share of a full turn and is clamped to 0..1; startAngle is in degrees. A null
  // material selects the plain one.
  void DrawArc(float cx, float cy, float radius, int segments, float fraction, const kyVec4& colour, float startAngle,
               const kyMaterial* material) override;
  void DrawArcST(float cx, float cy, float radius, int segments, float fraction, const kyVec4& colour, float x,
                 float y, float w, float h, float startAngle, const kyMaterial* material) override;
  void DrawPie(float cx, float cy, float radius, float lineWidth, int segments, float fraction, const kyVec4& colour,
               float startAngle) override;
  // fraction is the share already wiped away, clockwise from 12 o'clock; reverse draws the
  // complementary part instead.
  void DrawRadialWipe(float x, float y, float halfWidth, float halfHeight, float fraction, const kyVec4& colour,
                      const kyMaterial* material, bool reverse, const kyVec2* st0, const kyVec2* st1) override;
  int RegisterFont(const char* name) override;
  void FreeFont(int handle) override;
  int GetFontHeight(int handle, int pointSize) override;
  void SetFont(int handle) override;
  void SetFontSize(int pointSize) override;
  void DrawText(const wchar_t* text, const float* rect, int flags) override;
  void GetTextDimensions(const wchar_t* text, const float* rect, int flags, int handle, int pointSize, int* width,
                         int* height, float* scale, int* advances, kyList<int>* lineBreaks) override;
  // Affects GetAspectRatioScale alone; DisplayAspect, and with it the full-screen font scale,
  // still follows the setting.
  void SetIgnoreAspectRatio(bool ignore) override { ignoreAspectRatio = ignore; }
  float GetAspectRatioScale() override;
  // Not part of the base interface. Adds the material and alpha checks and the colour to
  // DrawPolygonEx, for the shapes that carry an extra rectangle.
  void DrawColoredPolygonEx(const kyWinding2D& winding, const kyMaterial* material, const kyVec4& colour, float x,
                            float y, float w, float h);

  // The display aspect r_aspectRatio selects (4:3 is 1.3333334).
  static float DisplayAspect();

private:
  // Recording methods go through this accessor, never through the field, because the field is null
  // until the first use.
  zuGuiModel* Model() {
    if (!model) model = ModelOnFirstUse();
    return model;
  }
  static zuGuiModel* ModelOnFirstUse();
  // Replaces the contents of out with 3 to 32 rim points, without a centre point.
  void Ellipse(kyWinding2D& out, float cx, float cy, const kyVec2* radius, int segments, const kyVec4* texCircle,
               float angle) const;
  // Replaces the contents of out with the centre point followed by the rim points.
  void Sector(kyWinding2D& out, float cx, float cy, float radius, int segments, float fraction,
              float startAngle) const;
  // Draws the four bars behind DrawRect and DrawClippedRect, which differ in the clipped flag
  // alone.
  void Outline(float x, float y, float w, float h, float lineWidth, const kyVec4& colour, bool clipped);

  // The plain material for shapes without one of their own; null until Reset has run.
  const kyMaterial* currentMaterial = nullptr;
  // The last packed colour recorded, with the multiplier included.
  uint32_t lastColour = 0x01010101;
  // Scales each component of the colours given to SetColor.
  kyVec4 colourMultiplier = kyVec4(1.0f, 1.0f, 1.0f, 1.0f);
  // The remaining eight start at zero, which matches Reset.
  float registers[12] = {1.0f, 1.0f, 1.0f, 1.0f};
  // The clipping state last recorded; a batch is taken to start with clipping on.
  bool clipping = true;
  int fontHandle = -1;
  int fontSize = 0;
  bool ignoreAspectRatio = false;
  // Borrowed from the renderer and kept across batches; this class does not free it.
  zuGuiModel* model = nullptr;
};
