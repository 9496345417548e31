// Surface-type maps: areas of a texture, each with a surface type and a colour, so that a hit on a
// material with a map can ask which surface type lies at the hit's texture coordinate.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/geometry/Winding2D.h"
#include "framework/decls/DeclManager.h"

class kyParser;
class zuDeclSurfaceType;

class zuDeclSurfaceTypeMap : public kyDecl {
public:
  // One area of the map; its rectangle is in texels until the map's Parse divides it into the unit
  // square.
  class zuSurfaceTypeArea {
  public:
    virtual ~zuSurfaceTypeArea() = default;
    virtual bool Parse(kyParser& src) = 0;
    virtual void Normalize(int width, int height);
    virtual bool Contains(const float point[2]) const;

    float minX = 0.0f, minY = 0.0f, maxX = 0.0f, maxY = 0.0f;
    const zuDeclSurfaceType* surfaceType = nullptr;
    float surfaceColor[3] = {1.0f, 1.0f, 1.0f};

  protected:
    // "surfaceType" and "surfaceColor"; false for any other keyword.
    bool ParseCommonKeyword(kyParser& src, const char* keyword);
  };

  class zuSurfaceTypeAreaRect : public zuSurfaceTypeArea {
  public:
    // A rectangle without "coords" contains no point.
    zuSurfaceTypeAreaRect() { minX = minY = 1.0f, maxX = maxY = -1.0f; }
    bool Parse(kyParser& src) override;
  };

  class zuSurfaceTypeAreaWinding : public zuSurfaceTypeArea {
  public:
    bool Parse(kyParser& src) override;
    void Normalize(int width, int height) override;
    bool Contains(const float point[2]) const override;

    kyWinding2D winding;
  };

  ~zuDeclSurfaceTypeMap() override { FreeData(); }
  const char* DefaultDefinition() const override { return "\t\t   {\t\t   }"; }
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  size_t Size() const override { return sizeof(*this); }

  // The surface type at (s, t) of the unit square: the last area holding the point decides, and
  // copies its colour out when asked. Null when no area holds it, or the area names none.
  const zuDeclSurfaceType* GetSurfaceType(const float point[2], float* colour = nullptr) const;
  int GetNumAreas() const { return areas.Num(); }
  const zuSurfaceTypeArea* GetArea(int i) const { return areas[i]; }

private:
  kyList<zuSurfaceTypeArea*> areas;
};
