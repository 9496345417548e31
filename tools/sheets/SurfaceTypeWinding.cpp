// The surface-type winding: its two properties, its drawing and its area of the surface-type map.
#include "tools/sheets/SurfaceTypeWinding.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdlib>

#include "corelib/Lib.h"
#include "corelib/data/TextUtilities.h"
#include "framework/decls/DeclType.h"
#include "renderer/RenderSystem.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/GLUtility.h"

using zuUtility::zuPropertyInfo;

// Gives a sheet winding a surface type and a colour, and turns its outline into one text block of
// the surface-type map. Both constructors bind the two values as properties first, so an edit
// through a property changes the same values that drawing and writing read. Drawing shows the
// outline, and the colour and name only while the winding is selected. Writing picks a rectangle
// or a polygon from the edges' directions and flips y on the way out.
ZU_DEFINE_CREATABLE_CLASS(zuSheetWinding_SurfaceType, "zuSheetWinding_SurfaceType", "zuSheetWinding");
ZU_SHEET_DEFINE_POOLED(zuSheetWinding_SurfaceType)

namespace {

// The surface-type declaration type's name, from the engine's table.
const zuPropertyInfo::metaData_t surfaceTypeMeta[] = {
    {"browseDeclaration", DECL_TYPE_NAMES[11]}, {"showBrowseButton", ""}, {nullptr, nullptr}};
const zuPropertyInfo::metaData_t surfaceTypeColorMeta[] = {{"realtimeUpdate", ""}, {nullptr, nullptr}};
// The two infos are shared by every winding of the class; the values they describe belong to each
// winding.
zuPropertyInfo surfaceTypeInfo("surfaceType", "edit", zuProperties::PT_STRING, "Object/Surface Type",
                               "Surface type to generate", surfaceTypeMeta);
zuPropertyInfo surfaceTypeColorInfo("surfaceTypeColor", "color", zuProperties::PT_COLOR3, "Object/Surface Type Color",
                                    "Color that the surface will spawn.", surfaceTypeColorMeta);

// An absolute tolerance: from 2 upwards neighbouring floats lie further apart than this, so two
// such coordinates must be equal to count as aligned.
constexpr float AXIS_EPSILON = 1.1920929e-7f;
// What the engine's parser takes of a polygon area.
constexpr int MIN_MAP_POLYGON_POINTS = 3;
constexpr int MAX_MAP_POLYGON_POINTS = 31;

}  // namespace

zuSheetWinding_SurfaceType::zuSheetWinding_SurfaceType()
    : surfaceType(kyStr("default")), surfaceTypeColor(zuColor3{1.0f, 1.0f, 1.0f}) {
  BindProperties();
  AddPoint(kyVec2(0.0f, 0.0f), kyVec2(0.0f, 0.0f));
  AddPoint(kyVec2(0.0f, 32.0f), kyVec2(1.0f, 0.0f));
  AddPoint(kyVec2(32.0f, 32.0f), kyVec2(1.0f, 1.0f));
  AddPoint(kyVec2(32.0f, 0.0f), kyVec2(0.0f, 1.0f));
  SortLevelValue().Set(GetSortLevel() + 1);
}

// The values are copied one by one, so a property added to the class needs a line here too, or
// clones start with its default.
zuSheetWinding_SurfaceType::zuSheetWinding_SurfaceType(const zuSheetWinding_SurfaceType& other)
    : zuSheetWinding(other) {
  BindProperties();
  surfaceType.Set(other.surfaceType.Get());
  surfaceTypeColor.Set(other.surfaceTypeColor.Get());
}

zuUtility::zuClass* zuSheetWinding_SurfaceType::Clone() const { return new zuSheetWinding_SurfaceType(*this); }

void zuSheetWinding_SurfaceType::BindProperties() {
  AddProperty(surfaceTypeInfo, "surfaceType", surfaceType);
  AddProperty(surfaceTypeColorInfo, "surfaceTypeColor", surfaceTypeColor);
}

void zuSheetWinding_SurfaceType::Draw(unsigned int font) {
  const auto& gl = qgl.gl;
  if (!gl.glBegin) return;
  const bool selected = IsSelected();
  gl.glLineWidth(selected ? 2.0f : 1.0f);
  if (selected) {
    gl.glColor4f(1.0f, 0.0f, 0.0f, 1.0f);
  } else {
    gl.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  }
  // Reads the points as one run of x, y pairs starting at the first point.
  zuUtility::GL::Winding(points.p[0].ToFloatPtr(), points.GetNumPoints());
  if (selected) {
    kyVec2 bounds[2];
    points.GetBounds(bounds);
    const float maxX = bounds[1].x, maxY = bounds[1].y;
    zuSheetGLState(SHEET_STATE_ALPHA_BLEND);
    const zuColor3& c = surfaceTypeColor.Get();
    // A 10 by 10 swatch inside the corner of largest x and y: for a new winding it spans 22 to 32
    // both ways, with the name starting at (27, 27).
    const float square[] = {maxX, maxY, maxX - 10.0f, maxY, maxX - 10.0f, maxY - 10.0f, maxX, maxY - 10.0f};
    gl.glColor4f(c.r, c.g, c.b, 0.75f);
    zuUtility::GL::Winding(square, 4, true);
    gl.glColor4f(c.r * 0.5f, c.g * 0.5f, c.b * 0.5f, 1.0f);
    zuUtility::GL::Winding(square, 4);
    // The complement of the swatch's colour, so that the name stands out: black on white.
    gl.glColor4f(1.0f - c.r, 1.0f - c.g, 1.0f - c.b, 0.75f);
    zuUtility::GL::PrintString(font, maxX - 5.0f, maxY - 5.0f, surfaceType.Get().c_str());
  }
  DrawPointHandles();
}

void zuSheetWinding_SurfaceType::WriteSurfaceTypeArea(kyFile* file, float, float height) const {
  const int n = points.GetNumPoints();
  bool axisParallel = true;
  for (int i = 0; i < n && axisParallel; i++) {
    // The index wraps, so the closing edge from the last point to the first is tested too. One
    // edge that changes in both x and y is enough to make the area a polygon.
    const kyVec2 d = points.p[(i + 1) % n] - points.p[i];
    axisParallel = !(std::fabs(d.x) > AXIS_EPSILON && std::fabs(d.y) > AXIS_EPSILON);
  }
  // The limits hold for polygons alone, as a rectangle is written as two corners however many
  // points it has. Leaving before the first write keeps half a block out of the file.
  if (!axisParallel && (n < MIN_MAP_POLYGON_POINTS || n > MAX_MAP_POLYGON_POINTS)) {
    // The engine's parser stops inside such an area and drops the whole map.
    const kyVec2 origin = GetOrigin();
    kyLib::Warning(
        "zuSheetWinding_SurfaceType::WriteSurfaceTypeArea: the winding of surface type '%s' at ( %s ) has %d points "
        "(a surface-type map polygon takes %d to %d) and is left out of the map",
        surfaceType.Get().c_str(), zuSheetNumbers(origin.ToFloatPtr(), 2).c_str(), n, MIN_MAP_POLYGON_POINTS,
        MAX_MAP_POLYGON_POINTS);
    return;
  }
  zuTextUtilities* text = zuTextUtilities::GetInstance();
  kyStr line;
  const zuColor3& c = surfaceTypeColor.Get();
  text->Write(file, axisParallel ? "rect {\n" : "winding {\n", true);
  text->Indent(file);
  line.Format("surfaceType\t%s\n", surfaceType.Get().c_str());
  text->Write(file, line.c_str(), true);
  line.Format("surfaceColor\t( %s )\n", zuSheetNumbers(c.ToFloatPtr(), 3).c_str());
  text->Write(file, line.c_str(), true);
  if (axisParallel) {
    kyVec2 bounds[2];
    points.GetBounds(bounds);
    // The flip swaps the y bounds, so the largest y gives the lower corner: with height 256, y
    // from 10 to 40 becomes 216 to 246.
    const float lower[2] = {bounds[0].x, height - bounds[1].y};
    const float upper[2] = {bounds[1].x, height - bounds[0].y};
    line.Format("coords ( %s ) ( %s )\n", zuSheetNumbers(lower, 2).c_str(), zuSheetNumbers(upper, 2).c_str());
    text->Write(file, line.c_str(), true);
  } else {
    line.Format("coords %d {\n", n);
    text->Write(file, line.c_str(), true);
    text->Indent(file);
    // Flipping y mirrors the outline and so reverses its turning direction; writing the points
    // from last to first restores it.
    for (int i = n - 1; i >= 0; i--) {
      const float p[2] = {points.p[i].x, height - points.p[i].y};
      line.Format("( %s )\n", zuSheetNumbers(p, 2).c_str());
      text->Write(file, line.c_str(), true);
    }
    text->Unindent(file);
    text->Write(file, "}\n", true);
  }
  text->Unindent(file);
  text->Write(file, "}\n", true);
}
