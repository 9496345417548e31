// zuSheetWinding_SurfaceType: a sheet winding that marks its region with a surface type and a
// colour, writes its area of the sheet's surface-type map, and whose points can be sliced and
// deleted one by one.
#pragma once

#include "tools/common/Color.h"
#include "tools/sheets/SheetWinding.h"

class zuSheetWinding_SurfaceType : public zuSheetWinding {
  ZU_DECLARE_CLASS(zuSheetWinding_SurfaceType)
  ZU_SHEET_POOLED(zuSheetWinding_SurfaceType)
public:
  // A 32 by 32 square at the origin, sort level 1, surface type "default", colour white.
  zuSheetWinding_SurfaceType();
  zuSheetWinding_SurfaceType(const zuSheetWinding_SurfaceType& other);

  zuUtility::zuClass* Clone() const override;
  size_t GetMemorySize() const override { return sizeof(zuSheetWinding_SurfaceType) + zuSheetWinding::GetMemorySize(); }

  void Draw(unsigned int font) override;
  void Slice(const kyVec2& start, const kyVec2& end) override { SlicePoints(start, end); }
  void DeleteSelectedPoints() override { RemoveSelectedPoints(); }

  // This winding's area block of the surface-type map at the file's indentation, y flipped about
  // height: a rectangle when every edge runs along an axis, else a polygon of the points reversed.
  void WriteSurfaceTypeArea(kyFile* file, float width, float height) const;

  zuProperties::zuPropertyValue<kyStr>& SurfaceTypeValue() { return surfaceType; }
  zuProperties::zuPropertyValue<zuColor3>& SurfaceTypeColorValue() { return surfaceTypeColor; }
  const kyStr& GetSurfaceType() const { return surfaceType.Get(); }
  const zuColor3& GetSurfaceTypeColor() const { return surfaceTypeColor.Get(); }

private:
  void BindProperties();

  zuProperties::zuPropertyValue<kyStr> surfaceType;
  zuProperties::zuPropertyValue<zuColor3> surfaceTypeColor;
};
