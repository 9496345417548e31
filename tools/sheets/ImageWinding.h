// zuSheetWinding_Image: a surface-type winding that places a region of up to four source pictures
// (diffuse, local map, specular map, height map) on the sheet, drawn filled with its diffuse
// picture and sampled texel by texel when the sheet compiles.
#pragma once

#include <vector>

#include "corelib/containers/List.h"
#include "tools/sheets/SurfaceTypeWinding.h"

class kyImage;

// ½ n · ((b − a) × (c − a)): the signed area of the triangle seen along n.
float TriangleArea(const kyVec3& n, const kyVec3& a, const kyVec3& b, const kyVec3& c);
// (w0·T0 + w1·T1 + w2·T2) / area, wi the areas of p with the other two corners.
void BarycentricTexCoord(kyVec2& out, const kyVec3& p, const kyVec3& n, float area, const kyVec3& v0,
                         const kyVec3& v1, const kyVec3& v2, const kyVec2& t0, const kyVec2& t1, const kyVec2& t2);

class zuSheetWinding_Image : public zuSheetWinding_SurfaceType {
  ZU_DECLARE_CLASS(zuSheetWinding_Image)
  ZU_SHEET_POOLED(zuSheetWinding_Image)
public:
  // Set by the editor while its batch compile of surface types runs: a new texture name then
  // loads no display image and leaves the shape alone.
  static bool skipTextures;

  zuSheetWinding_Image();
  zuSheetWinding_Image(const zuSheetWinding_Image& other);
  ~zuSheetWinding_Image() override;

  zuUtility::zuClass* Clone() const override;
  size_t GetMemorySize() const override { return sizeof(zuSheetWinding_Image) + zuSheetWinding_SurfaceType::GetMemorySize(); }

  // Reads the block with the shape the file gives, whatever its texture.
  bool Load(kyLexer& lexer) override;
  void Draw(unsigned int font) override;
  // An image winding is never sliced, and loses its points only all together.
  void Slice(const kyVec2&, const kyVec2&) override {}
  void DeleteSelectedPoints() override;

  // The display image's rectangle in place of the points, at the old lower corner when the winding
  // is selected (else at the origin). Nothing without a display image or while reading.
  void ResetToImageSize();

  // Compilation, per output suffix ("_d", "_local", "_s", "_h").
  void BuildTriangles();
  // The source picture's name: the explicit one when it exists, else one derived from textureURL;
  // empty, with "Couldn't find %s", when neither exists (or a required explicit one is missing).
  kyStr GetTextureName(const char* suffix) const;
  // True when a picture of non-zero size was read.
  bool LoadImageBytes(const char* suffix);
  // The 4 bytes of the source texel mapped onto sheet pixel (x, y); null when there is none.
  const unsigned char* SampleImage(int x, int y) const;
  void FreeImageBytes();

  zuProperties::zuPropertyValue<kyStr>& TextureURLValue() { return textureURL; }
  zuProperties::zuPropertyValue<kyStr>& LocalTextureURLValue() { return localTextureURL; }
  zuProperties::zuPropertyValue<kyStr>& HeightTextureURLValue() { return heightTextureURL; }
  zuProperties::zuPropertyValue<kyStr>& SpecularTextureURLValue() { return specularTextureURL; }
  kyImage* GetDisplayImage() const { return displayImage; }
  bool HasImageBytes() const { return imageBytes != nullptr; }
  int GetImageWidth() const { return imageWidth; }
  int GetImageHeight() const { return imageHeight; }
  int NumTriangles() const { return triangles.Num() / 3; }

private:
  void BindProperties();
  void OnTextureURLChanged(const kyStr& oldName, const kyStr& newName);
  void SetDisplayImage(kyImage* image);

  zuProperties::zuPropertyValue<kyStr> textureURL;
  zuProperties::zuPropertyValue<kyStr> localTextureURL;
  zuProperties::zuPropertyValue<kyStr> heightTextureURL;
  zuProperties::zuPropertyValue<kyStr> specularTextureURL;
  kyImage* displayImage = nullptr;
  unsigned char* imageBytes = nullptr;
  int imageWidth = 0;
  int imageHeight = 0;
  kyList<kyVec3> triangles{16};
  // Made once per BuildTriangles: each triangle's point test (the edges' normals and offsets of
  // kyWinding2D::PointInside) and signed area, and the origin the sample points are taken from.
  struct triangleTest_t {
    kyVec2 normal[3];
    float offset[3];
    float area;
  };
  std::vector<triangleTest_t> triangleTests;
  kyVec2 sampleOrigin = kyVec2(0.0f, 0.0f);
  kyList<kyVec2> triangleTexCoords{16};
  bool resetToImage = true;
};
