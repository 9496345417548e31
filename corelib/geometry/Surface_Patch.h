// A surface given by a grid of control points of at most maxWidth by maxHeight.
#pragma once

#include "corelib/geometry/Surface.h"

class kySurface_Patch : public kySurface {
public:
  kySurface_Patch();
  kySurface_Patch(int maxPatchWidth, int maxPatchHeight);
  ~kySurface_Patch() override;

  // A width or height below 1 or above the maximum is a fatal error. The vertex list then holds
  // exactly width x height vertices (the first ones kept).
  void SetSize(int patchWidth, int patchHeight);
  int GetWidth() const { return width; }
  int GetHeight() const { return height; }
  int GetMaxWidth() const { return maxWidth; }
  int GetMaxHeight() const { return maxHeight; }
  bool IsExpanded() const { return expanded; }

  void Expand();
  void Collapse();
  void GrowExpanded(int newHeight, int newWidth);
  // Adaptive subdivision until every curve is within the errors and every edge within maxLength.
  void SubdivideByTolerance(float maxHorizontalError, float maxVerticalError, float maxLength, bool genNormals = false);
  // A fixed number of samples per sub-patch.
  void SubdivideByCount(int horizontalSubdivisions, int verticalSubdivisions, bool genNormals = false,
                        bool removeLinear = false);
  void ComputeNormals();
  void BuildTriangles();
  void ProjectOntoCurve();
  void RemoveStraightColumnsAndRows();

  const kyList<uint16_t>& GetIndexes() const { return indexes; }
  static kyDrawVert MidVertex(const kyDrawVert& a, const kyDrawVert& b);
  // ctrl[3 * i + k] is column i, row k of the sub-patch.
  static kyDrawVert SamplePoint(const kyDrawVert ctrl[9], float u, float v);
  static void SampleSubPatch(const kyDrawVert ctrl[9], int baseColumn, int baseRow, int outWidth, int horzSub,
                             int vertSub, kyDrawVert* outVerts);
  static kyVec3 UnpackNormal(const kyDrawVert& v);
  static void PackNormal(kyDrawVert& v, const kyVec3& n);

protected:
  kyDrawVert& At(int x, int y) { return verts[x + y * (expanded ? maxWidth : width)]; }
  const kyDrawVert& At(int x, int y) const { return verts[x + y * (expanded ? maxWidth : width)]; }

  int width = 0;
  int height = 0;
  int maxWidth = 0;
  int maxHeight = 0;
  bool expanded = false;
};
