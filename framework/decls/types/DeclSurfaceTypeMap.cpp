// Surface-type maps: parsing the areas the texture sheet editor writes and finding the area of a
// point.
#include "framework/decls/types/DeclSurfaceTypeMap.h"

#include <cmath>
#include <memory>

#include "corelib/parse/Parser.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/manager/DeclManagerLocal.h"
#include "framework/decls/types/DeclSurfaceType.h"

namespace {

// std::isfinite is false for NaN and both infinities. Comparisons with a NaN corner are false, so
// without this test the area would silently match nothing.
bool Finite(const float* v, int n) {
  for (int i = 0; i < n; i++) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}

}  // namespace

//===================== areas =====================

void zuDeclSurfaceTypeMap::zuSurfaceTypeArea::Normalize(int width, int height) {
  // Parse calls this after refusing sizes below 1, so there is no zero divisor here. On a 256 x
  // 128 texture the texel (64, 64) becomes (0.25, 0.5).
  minX /= static_cast<float>(width);
  maxX /= static_cast<float>(width);
  minY /= static_cast<float>(height);
  maxY /= static_cast<float>(height);
}

// All four edges count as inside, so a point on an edge shared by two rectangles is in both. A
// rectangle whose minimum exceeds its maximum holds no point, and dividing by positive sizes keeps
// it that way.
bool zuDeclSurfaceTypeMap::zuSurfaceTypeArea::Contains(const float point[2]) const {
  return point[0] >= minX && point[0] <= maxX && point[1] >= minY && point[1] <= maxY;
}

// True means the keyword was one of the two, not that its value was good: a surface type that is
// not found still answers true and leaves the pointer null.
bool zuDeclSurfaceTypeMap::zuSurfaceTypeArea::ParseCommonKeyword(kyParser& src, const char* keyword) {
  kyStr word(keyword);
  if (word.CompareNoCase("surfaceType") == 0) {
    kyToken name;
    if (!src.ReadTokenOnLine(&name)) {
      name.Clear();
    }
    // Cleared first, so a second surfaceType in the same area does not keep the earlier type when
    // there is no manager to ask.
    surfaceType = nullptr;
    if (declManager) {
      kyDecl* decl = declManager->FindType(declManager->GetDeclTypeHandles().surfaceType, name.c_str(), false);
      surfaceType = dynamic_cast<const zuDeclSurfaceType*>(decl);
    }
    return true;
  }
  if (word.CompareNoCase("surfaceColor") == 0) {
    src.Parse1DMatrix(3, surfaceColor);
    return true;
  }
  return false;
}

bool zuDeclSurfaceTypeMap::zuSurfaceTypeAreaRect::Parse(kyParser& src) {
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      return true;
    }
    if (token.CompareNoCase("coords") == 0) {
      float lo[2] = {0, 0}, hi[2] = {0, 0};
      src.Parse1DMatrix(2, lo);
      src.Parse1DMatrix(2, hi);
      // Coordinates come from a file: a rectangle with a non-number corner is refused.
      if (!Finite(lo, 2) || !Finite(hi, 2)) {
        src.Warning("zuSurfaceTypeAreaRect::Parse : coordinates are not finite numbers");
        return false;
      }
      // Corners are stored as written, without sorting: the first pair has to be the smaller one,
      // or Contains matches nothing. A repeated coords replaces the earlier corners.
      minX = lo[0], minY = lo[1], maxX = hi[0], maxY = hi[1];
    } else if (!ParseCommonKeyword(src, token.c_str())) {
      src.Warning("zuSurfaceTypeAreaRect::Parse : Unknown token %s", token.c_str());
      return false;
    }
  }
  src.Warning("Unexpected end of file");
  return false;
}

bool zuDeclSurfaceTypeMap::zuSurfaceTypeAreaWinding::Parse(kyParser& src) {
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token.CompareNoCase("coords") == 0) {
      const int n = src.ParseInt();
      if (n < 3 || n > 31) {
        src.Warning("zuSurfaceTypeAreaWinding::Parse : invalid number of points for winding %d", n);
        return false;
      }
      if (!src.ExpectTokenString("{")) {
        return false;
      }
      for (int i = 0; i < n; i++) {
        float p[2] = {0, 0};
        if (!src.Parse1DMatrix(2, p)) {
          return false;
        }
        if (!Finite(p, 2)) {
          src.Warning("zuSurfaceTypeAreaWinding::Parse : coordinates are not finite numbers");
          return false;
        }
        winding.AddPoint(kyVec2(p[0], p[1]));  // points past the winding's room are dropped
      }
      if (!src.ExpectTokenString("}")) {
        return false;
      }
    } else if (ParseCommonKeyword(src, token.c_str())) {
      continue;
    } else if (token == "}") {
      // The bounds are taken at the closing brace, when the points are all in, and become the
      // rectangle that Contains tests first.
      kyVec2 bounds[2];
      winding.GetBounds(bounds);
      minX = bounds[0].x, minY = bounds[0].y, maxX = bounds[1].x, maxY = bounds[1].y;
      return true;
    } else {
      src.Warning("zuSurfaceTypeAreaWinding::Parse : Unknown token %s", token.c_str());
      return false;
    }
  }
  src.Warning("Unexpected end of file");
  return false;
}

// The bounds and the points must shrink by the same factors; scaling the rectangle alone would
// leave the winding in texels, and the two halves of Contains would disagree.
void zuDeclSurfaceTypeMap::zuSurfaceTypeAreaWinding::Normalize(int width, int height) {
  zuSurfaceTypeArea::Normalize(width, height);
  for (int i = 0; i < winding.GetNumPoints(); i++) {
    winding.p[i].x /= static_cast<float>(width);
    winding.p[i].y /= static_cast<float>(height);
  }
}

bool zuDeclSurfaceTypeMap::zuSurfaceTypeAreaWinding::Contains(const float point[2]) const {
  // The rectangle is the cheap test; the winding decides inside it.
  return zuSurfaceTypeArea::Contains(point) && winding.PointInside(kyVec2(point[0], point[1]), 0.0f);
}

//===================== the map =====================

void zuDeclSurfaceTypeMap::FreeData() {
  // The list holds plain pointers that the map owns, so clearing it without these deletes would
  // leak the areas.
  for (int i = 0; i < areas.Num(); i++) {
    delete areas[i];
  }
  areas.Clear();
}

bool zuDeclSurfaceTypeMap::Parse(const char* text, int textLength) {
  kyParser src(DECL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  kyToken token;
  src.SkipUntilString("{", &token);
  // A map that gives no size divides by 1, so its coordinates are taken as already lying in the
  // unit square.
  int width = 1, height = 1;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      // A texture size the areas cannot be divided by would turn every coordinate into nonsense.
      if (width < 1 || height < 1) {
        src.Warning("zuDeclSurfaceTypeMap::Parse : bad texture size %d x %d", width, height);
        return false;
      }
      // Scaling waits for the closing brace because width and height may follow the areas they
      // apply to. The call is virtual, so a winding scales its points as well.
      for (int i = 0; i < areas.Num(); i++) {
        areas[i]->Normalize(width, height);
      }
      return true;
    }
    if (token.CompareNoCase("width") == 0) {
      width = src.ParseInt();
    } else if (token.CompareNoCase("height") == 0) {
      height = src.ParseInt();
    } else if (token.CompareNoCase("rect") == 0 || token.CompareNoCase("winding") == 0) {
      // Held until the map takes it: a parser error thrown from the area's parse frees it too.
      std::unique_ptr<zuSurfaceTypeArea> area;
      if (token.CompareNoCase("rect") == 0) {
        area.reset(new zuSurfaceTypeAreaRect);
      } else {
        area.reset(new zuSurfaceTypeAreaWinding);
      }
      // A broken area is dropped; the rest of it is read at map level.
      if (area->Parse(src)) {
        areas.Append(area.release());
      }
    } else {
      src.Warning("zuDeclSurfaceTypeMap::Parse : Unknown token %s", token.c_str());
      return false;
    }
  }
  src.Warning("Unexpected end of file");
  return false;
}

const zuDeclSurfaceType* zuDeclSurfaceTypeMap::GetSurfaceType(const float point[2], float* colour) const {
  // Searched from the end so that later areas lie over earlier ones: where areas 0 and 2 overlap,
  // 2 answers.
  for (int i = areas.Num() - 1; i >= 0; i--) {
    const zuSurfaceTypeArea* area = areas[i];
    if (area->Contains(point)) {
      if (colour) {
        colour[0] = area->surfaceColor[0];
        colour[1] = area->surfaceColor[1];
        colour[2] = area->surfaceColor[2];
      }
      // An area without a type still ends the search and hides the areas beneath it.
      return area->surfaceType;
    }
  }
  // With no hit, colour keeps what the caller put there, so a caller wanting a default sets it
  // beforehand.
  return nullptr;
}
