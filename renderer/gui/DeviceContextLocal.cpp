// The device context's operations: state caching, shape building and recording.
#include "renderer/gui/DeviceContextLocal.h"

#include <cmath>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/geometry/Winding2D.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "renderer/Material.h"
#include "renderer/gui/FontManager.h"
#include "renderer/gui/GuiModel.h"

namespace {

// Turns 2D drawing calls into commands appended to one GUI model. A batch starts with either Begin
// method, which resets the cached state and opens it, and finishes with End. In between, a shape
// method drops input too transparent to matter, sets the colour, builds a rectangle or a textured
// polygon and passes it to a primitive method that records it. Colour, registers, clipping and
// font are first compared with cached copies, so a shape takes whatever state was set last before
// it. Font registration and text measuring record nothing and go straight to the font manager.
constexpr float MIN_ALPHA = 1.1920929e-7f;
constexpr float DEG2RAD = 0.017453292f;
constexpr float PI = 3.14159265358979f;

// The framework's display settings, found once they are registered.
kyCVar* FindCVar(kyCVar*& cached, const char* name) {
  // A failed lookup leaves the pointer null, so the next call searches again; after a success the
  // pointer is reused.
  if (!cached && kyLib::cvarSystem) {
    cached = kyLib::cvarSystem->Find(name);
  }
  return cached;
}
kyCVar* aspectRatioVar = nullptr;
kyCVar* customHVar = nullptr;
kyCVar* customVVar = nullptr;

// Gives 0, the 4:3 case, while the variable cannot be found. The value is read on each call, so a
// changed setting shows at the next query.
int AspectSetting() {
  kyCVar* v = FindCVar(aspectRatioVar, "r_aspectRatio");
  return v ? v->GetInteger() : 0;
}
float CustomAspect() {
  kyCVar* h = FindCVar(customHVar, "r_customAspectRatioH");
  kyCVar* v = FindCVar(customVVar, "r_customAspectRatioV");
  // A variable that cannot be found counts as 16 across or 10 down, so with neither present the
  // ratio is 1.6. A zero divisor gives 1.0 instead of a division by zero.
  const int hv = h ? h->GetInteger() : 16;
  const int vv = v ? v->GetInteger() : 10;
  return vv != 0 ? static_cast<float>(hv) / static_cast<float>(vv) : 1.0f;
}

uint32_t Pack(const kyVec4& c) {
  const float f[4] = {c.x, c.y, c.z, c.w};
  return PackColor(f);
}

}  // namespace

// The one instance behind the global interface pointer. Its construction touches no renderer
// state, since the model is fetched at the first recorded command.
static zuDeviceContextLocal deviceContextLocal;
zuDeviceContext* deviceContext = &deviceContextLocal;

zuGuiModel* zuDeviceContextLocal::ModelOnFirstUse() { return R_GetGuiModel(); }

// Width over height of the selected display shape; a setting outside the listed cases counts as
// square, 1.0.
float zuDeviceContextLocal::DisplayAspect() {
  switch (AspectSetting()) {
    case 0: return 1.3333334f;
    case 1: return 1.7777778f;
    case 2: return 1.6f;
    case 3: return 1.25f;
    case -1: return CustomAspect();
    default: return 1.0f;
  }
}

// The factor that narrows a width laid out for 4:3 so that it keeps its proportions on the
// selected display: 4/3 divided by the display aspect. For 16:9 that is 1.3333334 / 1.7777778 =
// 0.75, so a 100-unit square is drawn 75 units wide. 4:3 and unknown settings need no correction.
float zuDeviceContextLocal::GetAspectRatioScale() {
  if (ignoreAspectRatio) {
    return 1.0f;
  }
  switch (AspectSetting()) {
    case 1: return 0.75f;
    case 2: return 0.8333334f;
    case 3: return 1.0666667f;
    case -1: {
      const float custom = CustomAspect();
      // A custom aspect is 0 when its horizontal part is 0; that case falls back to no correction.
      return custom != 0.0f ? 1.3333334f / custom : 1.0f;
    }
    default: return 1.0f;
  }
}

// Sets the cached copies without recording a command. They must therefore equal the state the
// model gives a new batch, or a later setter would skip a command that is needed. The model
// pointer is kept.
void zuDeviceContextLocal::Reset() {
  currentMaterial = R_FindMaterial("_whiteVertexColor", true);
  // A placeholder for "no colour recorded yet": a SetColor that packs to anything else is
  // recorded. Its top byte is not zero, so DrawText also works before the first SetColor.
  lastColour = 0x01010101;
  colourMultiplier = kyVec4(1.0f, 1.0f, 1.0f, 1.0f);
  // Registers 0 to 3 start at one and 4 to 11 at zero.
  for (int i = 0; i < 12; i++) registers[i] = i < 4 ? 1.0f : 0.0f;
  clipping = true;
  fontHandle = -1;
  fontSize = 0;
  ignoreAspectRatio = false;
}

void zuDeviceContextLocal::BeginEmitToWorld(const float* matrix, int viewNumber, bool worldFlag) {
  // The reset comes before the batch is opened so that the first setters of the new batch are
  // compared with defaults and not with the last state of the previous batch.
  Reset();
  Model()->BeginWorldCommand(matrix, viewNumber, worldFlag);
  // World GUIs use unscaled glyphs; this also clears the scale left by an earlier full-screen
  // batch, because the font manager is shared.
  if (fontManager) fontManager->SetScale(1.0f, 1.0f);
}

void zuDeviceContextLocal::BeginEmitFullScreen() {
  Reset();
  Model()->BeginFullScreenCommand();
  if (fontManager) {
    const float w = static_cast<float>(zuGuiModel::GetScreenWidth());
    const float h = static_cast<float>(zuGuiModel::GetScreenHeight());
    // The first factor is the screen height over the 480-line layout, the second corrects for
    // pixels that are not square. At 1920 x 1080 with the 16:9 setting they are 2.25 and 1.7777778
    // * 1080 / 1920 = 1. At 1280 x 1024 with the 4:3 setting the second is about 1.067.
    fontManager->SetScale(h / 480.0f, DisplayAspect() * h / w);
  }
}

void zuDeviceContextLocal::End() { Model()->EndCommand(); }

// The multiplier is applied before packing, and the comparison uses the packed value. Two float
// colours that pack alike therefore cost one command, and a changed multiplier counts from the
// next SetColor on.
void zuDeviceContextLocal::SetColor(const kyVec4& c) {
  const uint32_t packed = Pack(kyVec4(c.x * colourMultiplier.x, c.y * colourMultiplier.y, c.z * colourMultiplier.z,
                                      c.w * colourMultiplier.w));
  if (packed != lastColour) {
    lastColour = packed;
    Model()->ColorCommand(packed);
  }
}

void zuDeviceContextLocal::SetColorRGBA(float r, float g, float b, float a) { SetColor(kyVec4(r, g, b, a)); }

kyVec4 zuDeviceContextLocal::SetColorMultiplier(const kyVec4& multiplier) {
  // Nothing is recorded here: shapes drawn before the next SetColor keep the colour already in
  // force.
  const kyVec4 previous = colourMultiplier;
  colourMultiplier = multiplier;
  return previous;
}

void zuDeviceContextLocal::SetRegister(int index, float value) {
  // An index outside 0 to 11 is ignored, which keeps the write inside the array.
  if (index < 0 || index >= 12) {
    return;
  }
  const float stored = registers[index];
  // NaN is unequal even to itself, so a NaN going in or already stored makes the call record a
  // command.
  if (stored != value || value != value || stored != stored) {
    registers[index] = value;
    Model()->RegisterCommand(index, value);
  }
}

// Replaces registers 4 to 11 in one command; values must point to eight floats. Registers 0 to 3
// are left to SetRegister.
void zuDeviceContextLocal::SetRegisters(const float* values) {
  // The comparison is bytewise: 0.0 and -0.0 count as a change here, though SetRegister treats
  // them as equal.
  if (memcmp(registers + 4, values, 8 * sizeof(float)) != 0) {
    memcpy(registers + 4, values, 8 * sizeof(float));
    Model()->RegistersCommand(values);
  }
}

void zuDeviceContextLocal::EnableClipping(bool enable) {
  if (enable != clipping) {
    clipping = enable;
    Model()->ClippingCommand(enable);
  }
}

// Clip rectangles are not cached, so each push and pop is recorded and the caller has to keep them
// balanced.
void zuDeviceContextLocal::PushClipRect(const float* rect) { Model()->PushClipRectCommand(rect); }
void zuDeviceContextLocal::PopClipRect() { Model()->PopClipRectCommand(); }

void zuDeviceContextLocal::DrawMaterial(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                        const kyMaterial* material, float angle) {
  // The zero is the surface flags argument; DrawMaterialEx is the variant that passes the caller's
  // flags.
  Model()->MaterialCommand(GUI_CMD_MATERIAL, x, y, w, h, s1, t1, s2, t2, material, 0, angle);
}

void zuDeviceContextLocal::DrawClippedMaterial(float x, float y, float w, float h, float s1, float t1, float s2,
                                               float t2, const kyMaterial* material, float angle) {
  Model()->MaterialCommand(GUI_CMD_CLIPPED_MATERIAL, x, y, w, h, s1, t1, s2, t2, material, 0, angle);
}

void zuDeviceContextLocal::DrawClippedMaterialCorners(float x, float y, float w, float h, float s1, float t1,
                                                      float s2, float t2, float c1, float c2, float c3, float c4,
                                                      const kyMaterial* material, float angle) {
  // c1 to c4 are per-corner values passed through unchanged, as are the texture coordinates;
  // mirroring is settled earlier, in DrawMaterialScaledCorners.
  Model()->ClippedCornersCommand(x, y, w, h, s1, t1, s2, t2, c1, c2, c3, c4, material, angle);
}

void zuDeviceContextLocal::DrawMaterialEx(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                          const kyMaterial* material, int surfaceFlags, float angle) {
  Model()->MaterialCommand(GUI_CMD_MATERIAL_FLAGS, x, y, w, h, s1, t1, s2, t2, material, surfaceFlags, angle);
}

void zuDeviceContextLocal::DrawPolygon(const kyWinding2D& winding, const kyMaterial* material) {
  Model()->PolygonCommand(winding, material);
}

void zuDeviceContextLocal::DrawPolygonEx(const kyWinding2D& winding, const kyMaterial* material, float x, float y,
                                         float w, float h) {
  Model()->PolygonExCommand(winding, material, x, y, w, h);
}

// A negative size or a negative scale runs the texture backwards; both together cancel.
static void MirroredScale(float& size, float scale, float offset, float& c1, float& c2) {
  // Folding the sign of the scale into the size leaves one test to decide the direction. Size 100,
  // scale -2 and offset 0.25 become size -100 and scale 2, then c1 = 2.25, c2 = 0.25 and size 100
  // again.
  if (scale < 0.0f) {
    size = -size;
    scale = -scale;
  }
  // The size is handed back positive, so the mirroring lives in the swapped coordinates alone and
  // the rectangle still extends from the same x or y.
  if (size < 0.0f) {
    c1 = offset + scale;
    c2 = offset;
    size = -size;
  } else {
    c1 = offset;
    c2 = offset + scale;
  }
}

void zuDeviceContextLocal::DrawMaterialScaledCorners(float x, float y, float w, float h, float c1, float c2, float c3,
                                                     float c4, const kyMaterial* material, const kyVec4& colour,
                                                     float scaleS, float scaleT, float offsetS, float offsetT,
                                                     float angle) {
  // The test looks at the caller's alpha, before the colour multiplier. Leaving ahead of SetColor
  // means a dropped shape does not disturb the recorded colour.
  if (!material || colour.w < MIN_ALPHA) return;
  SetColor(colour);
  float s1, s2, t1, t2;
  // Width and height are passed by reference and may change sign here, so this has to run before
  // the rectangle is recorded.
  MirroredScale(w, scaleS, offsetS, s1, s2);
  MirroredScale(h, scaleT, offsetT, t1, t2);
  DrawClippedMaterialCorners(x, y, w, h, s1, t1, s2, t2, c1, c2, c3, c4, material, angle);
}

void zuDeviceContextLocal::DrawMaterialScaled(float x, float y, float w, float h, const kyMaterial* material,
                                              const kyVec4& colour, float scaleS, float scaleT, float offsetS,
                                              float offsetT, float angle) {
  if (!material || colour.w < MIN_ALPHA) return;
  SetColor(colour);
  float s1, s2, t1, t2;
  MirroredScale(w, scaleS, offsetS, s1, s2);
  MirroredScale(h, scaleT, offsetT, t1, t2);
  DrawClippedMaterial(x, y, w, h, s1, t1, s2, t2, material, angle);
}

void zuDeviceContextLocal::DrawMaterialScaledRect(const kyVec4* rect, const kyMaterial* material,
                                                  const kyVec4& colour, const kyVec2* scale, const kyVec2* offset,
                                                  float angle) {
  // Here the vector holds x, y, width and height, unlike the corner form taken by
  // DrawMaterialScaledBounds.
  DrawMaterialScaled(rect->x, rect->y, rect->z, rect->w, material, colour, scale->x, scale->y, offset->x, offset->y,
                     angle);
}

void zuDeviceContextLocal::DrawMaterialScaledBounds(const kyVec4* b, const kyMaterial* material,
                                                    const kyVec4& colour, const kyVec2* scale, const kyVec2* offset,
                                                    float angle) {
  // The vector holds two corners, so the size is their difference: (10, 20, 110, 70) gives 100 by
  // 50 at (10, 20).
  DrawMaterialScaled(b->x, b->y, b->z - b->x, b->w - b->y, material, colour, scale->x, scale->y, offset->x,
                     offset->y, angle);
}

void zuDeviceContextLocal::DrawMaterialST(float x, float y, float w, float h, const kyMaterial* material,
                                          const kyVec4& colour, const kyVec2* st1, const kyVec2* st2) {
  if (!material || colour.w < MIN_ALPHA) return;
  SetColor(colour);
  // st1 belongs to the x, y corner and st2 to the opposite one; a mirrored image is asked for by
  // swapping them, since the size is not examined here.
  DrawClippedMaterial(x, y, w, h, st1->x, st1->y, st2->x, st2->y, material, 0.0f);
}

void zuDeviceContextLocal::DrawMaterialRotatedST(float angle, float x, float y, float w, float h,
                                                 const kyMaterial* material, const kyVec4& colour) {
  if (!material || colour.w < MIN_ALPHA) return;
  SetColor(colour);
  float s0 = 0.0f, s1 = 1.0f, t0 = 0.0f, t1 = 1.0f;
  // A negative size swaps the texture edges and is made positive before the corners are computed,
  // which keeps the winding order the same for mirrored images.
  if (w < 0.0f) {
    w = -w;
    s0 = 1.0f;
    s1 = 0.0f;
  }
  if (h < 0.0f) {
    h = -h;
    t0 = 1.0f;
    t1 = 0.0f;
  }
  kyWinding2D winding;
  winding.AddPoint(kyVec2(x, y), kyVec2(s0, t0));
  winding.AddPoint(kyVec2(x + w, y), kyVec2(s1, t0));
  winding.AddPoint(kyVec2(x + w, y + h), kyVec2(s1, t1));
  winding.AddPoint(kyVec2(x, y + h), kyVec2(s0, t1));
  // Only the texture coordinates turn, about the middle of the image; the rectangle itself stays
  // upright. The angle is in degrees.
  winding.RotateTexCoords(kyVec2(0.5f, 0.5f), angle * DEG2RAD);
  Model()->PolygonCommand(winding, material);
}

void zuDeviceContextLocal::DrawColoredPolygon(const kyWinding2D& winding, const kyMaterial* material,
                                              const kyVec4& colour) {
  // The shared gate for polygon shapes: a null material or a transparent colour records neither
  // colour nor polygon, so callers may pass either straight on.
  if (!material || colour.w < MIN_ALPHA) return;
  SetColor(colour);
  DrawPolygon(winding, material);
}

void zuDeviceContextLocal::DrawColoredPolygonEx(const kyWinding2D& winding, const kyMaterial* material,
                                                const kyVec4& colour, float x, float y, float w, float h) {
  if (!material || colour.w < MIN_ALPHA) return;
  SetColor(colour);
  DrawPolygonEx(winding, material, x, y, w, h);
}

void zuDeviceContextLocal::DrawFilledRect(float x, float y, float w, float h, const kyVec4& colour) {
  if (colour.w < MIN_ALPHA) return;
  SetColor(colour);
  // All four corners use texture coordinate (0, 0), so the fill is uniform. The material is the
  // one Reset looked up, so a Begin or Reset has to come first.
  DrawMaterial(x, y, w, h, 0.0f, 0.0f, 0.0f, 0.0f, currentMaterial, 0.0f);
}

void zuDeviceContextLocal::DrawClippedFilledRect(float x, float y, float w, float h, const kyVec4& colour) {
  if (colour.w < MIN_ALPHA) return;
  SetColor(colour);
  DrawClippedMaterial(x, y, w, h, 0.0f, 0.0f, 0.0f, 0.0f, currentMaterial, 0.0f);
}

void zuDeviceContextLocal::Outline(float x, float y, float w, float h, float lw, const kyVec4& colour, bool clipped) {
  if (colour.w < MIN_ALPHA) return;
  SetColor(colour);
  // The side bars are shortened by the line width at both ends, so the corners are covered once
  // and a translucent outline does not blend twice there. For 100 x 50 and a width of 2, the sides
  // are 2 x 46 and the top and bottom 100 x 2.
  const float bars[4][4] = {{x, y + lw, lw, h - 2 * lw},
                            {x + w - lw, y + lw, lw, h - 2 * lw},
                            {x, y, w, lw},
                            {x, y + h - lw, w, lw}};
  for (const auto& b : bars) {
    if (clipped) {
      DrawClippedMaterial(b[0], b[1], b[2], b[3], 0, 0, 0, 0, currentMaterial, 0.0f);
    } else {
      DrawMaterial(b[0], b[1], b[2], b[3], 0, 0, 0, 0, currentMaterial, 0.0f);
    }
  }
}

void zuDeviceContextLocal::DrawRect(float x, float y, float w, float h, float lw, const kyVec4& colour) {
  Outline(x, y, w, h, lw, colour, false);
}

void zuDeviceContextLocal::DrawClippedRect(float x, float y, float w, float h, float lw, const kyVec4& colour) {
  Outline(x, y, w, h, lw, colour, true);
}

// Keeps the point count within 3 to 32: 2 gives 3, and 40 gives 32. The upper bound is also the
// size of the point arrays in DrawCircle.
static int EllipsePoints(int segments) { return segments <= 2 ? 3 : (segments < 32 ? segments : 32); }

// Walks the rim in equal angular steps from (cx, cy + radius y); the negative angle makes the next
// points go towards smaller x. tc holds the texture centre in x, y and the texture radii in z, w,
// so four values of 0.5 fit the ellipse into the whole image.
void zuDeviceContextLocal::Ellipse(kyWinding2D& out, float cx, float cy, const kyVec2* radius, int segments,
                                   const kyVec4* tc, float angle) const {
  const int n = EllipsePoints(segments);
  out.Clear();
  for (int i = 0; i < n; i++) {
    const float theta = -2.0f * PI * static_cast<float>(i) / static_cast<float>(n);
    const float s = std::sin(theta), c = std::cos(theta);
    out.AddPoint(kyVec2(cx + radius->x * s, cy + radius->y * c), kyVec2(tc->x + tc->z * s, tc->y + tc->w * c));
  }
  // Turns the image about its own centre point while the outline stays where it is.
  out.RotateTexCoords(kyVec2(tc->x, tc->y), angle * DEG2RAD);
}

void zuDeviceContextLocal::DrawMaterialCircle(float cx, float cy, const kyVec2* radius, int segments,
                                              const kyVec4* texCircle, const kyMaterial* material,
                                              const kyVec4& colour, float angle) {
  // An ellipse less than one unit in either radius is dropped before any points are computed.
  if (radius->x < 1.0f || radius->y < 1.0f) return;
  kyWinding2D w;
  Ellipse(w, cx, cy, radius, segments, texCircle, angle);
  DrawColoredPolygon(w, material, colour);
}

void zuDeviceContextLocal::DrawMaterialCircleST(float cx, float cy, const kyVec2* radius, int segments,
                                                const kyVec4* texCircle, const kyMaterial* material,
                                                const kyVec4& colour, float angle, float x, float y, float w,
                                                float h) {
  if (radius->x < 1.0f || radius->y < 1.0f) return;
  kyWinding2D winding;
  Ellipse(winding, cx, cy, radius, segments, texCircle, angle);
  DrawColoredPolygonEx(winding, material, colour, x, y, w, h);
}

// Builds a ring from separate quads. The radius is the inner edge and the width is added outside
// it: radius 10 and width 2 cover 10 to 12.
void zuDeviceContextLocal::DrawCircle(float cx, float cy, const kyVec2* radius, float width, int segments,
                                      const kyVec4& colour) {
  if (colour.w < MIN_ALPHA || radius->x < 1.0f || radius->y < 1.0f) return;
  const int n = EllipsePoints(segments);
  kyVec2 inner[32], outer[32];
  for (int i = 0; i < n; i++) {
    const float theta = -2.0f * PI * static_cast<float>(i) / static_cast<float>(n);
    const float s = std::sin(theta), c = std::cos(theta);
    inner[i] = kyVec2(cx + radius->x * s, cy + radius->y * c);
    outer[i] = kyVec2(cx + (radius->x + width) * s, cy + (radius->y + width) * c);
  }
  for (int k = 0; k < n; k++) {
    // The modulo joins the last quad to point 0 and closes the ring.
    const int next = (k + 1) % n;
    kyWinding2D quad;
    quad.AddPoint(inner[k], kyVec2(1.0f, 0.0f));
    quad.AddPoint(outer[k], kyVec2(0.0f, 0.0f));
    quad.AddPoint(outer[next], kyVec2(0.0f, 1.0f));
    quad.AddPoint(inner[next], kyVec2(1.0f, 1.0f));
    // The quads share one colour, so after the first one the cache in SetColor keeps further
    // colour commands out.
    DrawColoredPolygon(quad, currentMaterial, colour);
  }
}

void zuDeviceContextLocal::DrawMaterialLine(const kyVec2* p1, const kyVec2* p2, float hw, const kyMaterial* material,
                                            const kyVec4& colour) {
  if (!material || colour.w < MIN_ALPHA) return;
  SetColor(colour);
  kyVec2 u(p2->x - p1->x, p2->y - p1->y);
  const float length = std::sqrt(u.x * u.x + u.y * u.y);
  // Points that coincide leave the direction almost zero instead of dividing by the length, and
  // the quad shrinks to practically nothing.
  if (length >= MIN_ALPHA) {
    u.x /= length;
    u.y /= length;
  }
  kyWinding2D quad;
  // The corners lie hw to either side, at right angles to the direction. From (0, 0) to (10, 0)
  // with hw = 2 they are (0, 2), (0, -2), (10, -2) and (10, 2), a strip 4 units wide.
  quad.AddPoint(kyVec2(p1->x - hw * u.y, p1->y + hw * u.x), kyVec2(1.0f, 0.0f));
  quad.AddPoint(kyVec2(p1->x + hw * u.y, p1->y - hw * u.x), kyVec2(0.0f, 0.0f));
  quad.AddPoint(kyVec2(p2->x + hw * u.y, p2->y - hw * u.x), kyVec2(0.0f, 1.0f));
  quad.AddPoint(kyVec2(p2->x - hw * u.y, p2->y + hw * u.x), kyVec2(1.0f, 1.0f));
  DrawPolygon(quad, material);
}

void zuDeviceContextLocal::DrawLine(const kyVec2* p1, const kyVec2* p2, float halfWidth, const kyVec4& colour) {
  DrawMaterialLine(p1, p2, halfWidth, currentMaterial, colour);
}

// Builds a fan outline: the centre, then rim points from the far end of the sweep back to the
// start angle. Angles are in degrees, and 0 lies on the positive x side of the centre.
void zuDeviceContextLocal::Sector(kyWinding2D& out, float cx, float cy, float radius, int segments, float fraction,
                                  float start) const {
  if (start < 0.0f || start >= 360.0f) {
    // Brings the start angle into one turn: -90 becomes -90 + 360 = 270, and 725 becomes 5.
    start -= 360.0f * std::floor(start / 360.0f);
  }
  fraction = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
  // k is the number of steps along the rim, from 2 to 30, so the polygon has k + 2 points and at
  // most 32.
  const int k = segments <= 2 ? 2 : (segments < 31 ? segments : 31) - 1;
  out.Clear();
  out.AddPoint(kyVec2(cx, cy), kyVec2(0.5f, 0.5f));
  for (int j = k; j >= 0; j--) {
    // With start 0, fraction 0.25 and 5 segments, k is 4 and the rim angles are -90, -67.5, -45,
    // -22.5 and 0.
    const float theta = (start - 360.0f * fraction * static_cast<float>(j) / static_cast<float>(k)) * DEG2RAD;
    const float c = std::cos(theta), s = std::sin(theta);
    // Cosine and sine are mapped from -1..1 to 0..1, so a full disc touches all four edges of the
    // image.
    out.AddPoint(kyVec2(cx + radius * c, cy + radius * s), kyVec2((c + 1.0f) * 0.5f, (s + 1.0f) * 0.5f));
  }
}

void zuDeviceContextLocal::DrawArc(float cx, float cy, float radius, int segments, float fraction,
                                   const kyVec4& colour, float startAngle, const kyMaterial* material) {
  kyWinding2D w;
  Sector(w, cx, cy, radius, segments, fraction, startAngle);
  // A null material means the plain one from Reset here; DrawArcST has no such fallback and draws
  // nothing.
  DrawColoredPolygon(w, material ? material : currentMaterial, colour);
}

void zuDeviceContextLocal::DrawArcST(float cx, float cy, float radius, int segments, float fraction,
                                     const kyVec4& colour, float x, float y, float w, float h, float startAngle,
                                     const kyMaterial* material) {
  kyWinding2D winding;
  Sector(winding, cx, cy, radius, segments, fraction, startAngle);
  DrawColoredPolygonEx(winding, material, colour, x, y, w, h);
}

// Strokes the curve with a chain of straight lines; the inside is not filled. lineWidth serves as
// the half width of DrawMaterialLine, so 2 gives a stroke 4 units wide.
void zuDeviceContextLocal::DrawPie(float cx, float cy, float radius, float lineWidth, int segments, float fraction,
                                   const kyVec4& colour, float startAngle) {
  if (radius < 1.0f) return;
  const int n = segments < 3 ? 3 : (segments > 32 ? 32 : segments);
  kyVec2 points[32];
  for (int i = 0; i < n; i++) {
    const float theta =
        startAngle * PI / 180.0f + PI + 2.0f * PI * fraction * static_cast<float>(i) / static_cast<float>(n - 1);
    points[i] = kyVec2(cx + radius * std::sin(theta), cy + radius * std::cos(theta));
  }
  for (int i = 0; i + 1 < n; i++) {
    DrawMaterialLine(&points[i], &points[i + 1], lineWidth, currentMaterial, colour);
  }
}

void zuDeviceContextLocal::DrawRadialWipe(float x, float y, float hw, float hh, float fraction, const kyVec4& colour,
                                          const kyMaterial* material, bool reverse, const kyVec2* st0,
                                          const kyVec2* st1) {
  const float clamped = fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
  // r is the part still to be shown, so a fraction of 0 gives the whole rectangle and 1 gives
  // nothing.
  const float r = 1.0f - clamped;
  if (colour.w < MIN_ALPHA || r < MIN_ALPHA) return;
  float fill[5] = {};
  // The outline is split at 12 o'clock and the four corners into parts worth 1/8, 1/4, 1/4, 1/4
  // and 1/8. With fraction 0.5, r is 0.5 and the fills are 1, 1, 4 * (0.5 - 0.375) = 0.5, 0 and 0,
  // which is the right half of the rectangle.
  if (r < 0.125f) {
    fill[0] = 8.0f * r;
  } else if (r < 0.375f) {
    fill[0] = 1.0f, fill[1] = 4.0f * (r - 0.125f);
  } else if (r < 0.625f) {
    fill[0] = fill[1] = 1.0f, fill[2] = 4.0f * (r - 0.375f);
  } else if (r < 0.875f) {
    fill[0] = fill[1] = fill[2] = 1.0f, fill[3] = 4.0f * (r - 0.625f);
  } else {
    fill[0] = fill[1] = fill[2] = fill[3] = 1.0f, fill[4] = 8.0f * (r - 0.875f);
  }
  const float left = x - hw, right = x + hw, top = y - hh, bottom = y + hh;
  // Clockwise from 12 o'clock: top right half, right, bottom, left, top left half.
  const kyVec2 ends[6] = {kyVec2(x, top),        kyVec2(right, top), kyVec2(right, bottom),
                          kyVec2(left, bottom),  kyVec2(left, top),  kyVec2(x, top)};
  auto texAt = [&](const kyVec2& p) {
    // Maps a point to its relative place in the rectangle and from there between st0 and st1. A
    // zero half size uses the middle, which avoids dividing by zero.
    const float u = hw != 0.0f ? (p.x - left) / (2.0f * hw) : 0.5f;
    const float v = hh != 0.0f ? (p.y - top) / (2.0f * hh) : 0.5f;
    return kyVec2(st0->x + (st1->x - st0->x) * u, st0->y + (st1->y - st0->y) * v);
  };
  // The fill moves linearly along an edge rather than by angle, so the corners fall on the same
  // fractions for any proportions of the rectangle.
  auto along = [&](int i, float f) {
    return kyVec2(ends[i].x + (ends[i + 1].x - ends[i].x) * f, ends[i].y + (ends[i + 1].y - ends[i].y) * f);
  };
  const kyVec2 centre(x, y);
  for (int i = 0; i < 5; i++) {
    kyVec2 a, b;
    if (!reverse) {
      if (fill[i] == 0.0f) continue;
      a = ends[i];
      b = along(i, fill[i]);
    } else {
      // The reversed form draws the rest of each part, from the fill point to its end, so parts
      // already full are skipped.
      if (1.0f - fill[i] == 0.0f) continue;
      a = along(i, fill[i]);
      b = ends[i + 1];
    }
    kyWinding2D tri;
    tri.AddPoint(centre, texAt(centre));
    tri.AddPoint(a, texAt(a));
    tri.AddPoint(b, texAt(b));
    DrawColoredPolygon(tri, material, colour);
  }
}

// Without a font manager the handle is -1, the same value Reset stores for "no font".
int zuDeviceContextLocal::RegisterFont(const char* name) { return fontManager ? fontManager->RegisterFont(name) : -1; }

void zuDeviceContextLocal::FreeFont(int handle) {
  if (fontManager) fontManager->FreeFont(handle);
}

int zuDeviceContextLocal::GetFontHeight(int handle, int pointSize) {
  return fontManager ? fontManager->GetFontHeight(handle, pointSize, 72) : -1;
}

void zuDeviceContextLocal::SetFont(int handle) {
  // After a reset the cached handle is -1 and the cached size 0, so setting exactly those values
  // records nothing.
  if (handle != fontHandle) {
    fontHandle = handle;
    Model()->FontCommand(handle);
  }
}

void zuDeviceContextLocal::SetFontSize(int pointSize) {
  if (pointSize != fontSize) {
    fontSize = pointSize;
    Model()->FontSizeCommand(pointSize);
  }
}

void zuDeviceContextLocal::DrawText(const wchar_t* text, const float* rect, int flags) {
  // Tests the packed colour with the multiplier already applied, while the shape methods test the
  // colour they are given.
  if ((lastColour >> 24) == 0) return;
  Model()->TextCommand(text, rect, flags);
}

void zuDeviceContextLocal::GetTextDimensions(const wchar_t* text, const float* rect, int flags, int handle,
                                             int pointSize, int* width, int* height, float* scale, int* advances,
                                             kyList<int>* lineBreaks) {
  // Without a font manager the output arguments are left untouched, so callers should initialise
  // them. The font and size come from the arguments, not from the cached state.
  if (fontManager) {
    fontManager->GetTextDimensions(text, rect, flags, handle, pointSize, 72, width, height, scale, advances,
                                   lineBreaks);
  }
}
