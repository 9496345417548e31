// The image winding: its four texture names, its display image and shape, its drawing, and the
// source pictures and sampling triangles of a compile.
#include "tools/sheets/ImageWinding.h"

#include <GL/gl.h>

#include <boost/bind/bind.hpp>
#include <cmath>
#include <cstdlib>
#include <map>
#include <strings.h>

#include "corelib/Lib.h"
#include "corelib/host/FileSystem.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/GLUtility.h"

using zuUtility::zuPropertyInfo;

// Ties a winding's points to a picture, on screen and in a compile. Setting textureURL runs
// OnTextureURLChanged, which loads the display image and, while resetToImage is true, replaces the
// points with that image's rectangle; copying and loading turn the flag off to keep their own
// points. For a compile, BuildTriangles prepares the triangles from the current points and
// LoadImageBytes reads the picture for one suffix; only then can SampleImage find the texel for a
// sheet pixel. FreeImageBytes ends the use of that picture.
ZU_DEFINE_CREATABLE_CLASS(zuSheetWinding_Image, "zuSheetWinding_Image", "zuSheetWinding_SurfaceType");
ZU_SHEET_DEFINE_POOLED(zuSheetWinding_Image)

bool zuSheetWinding_Image::skipTextures = false;

namespace {

// Shared by the four texture properties; the null pair ends the list.
const zuPropertyInfo::metaData_t textureMeta[] = {{"showBrowseButton", ""},
                                                   {"browseFilter", "tga;Targa Files (*.tga)"},
                                                   {"browseTitle", "Choose a texture"},
                                                   {"browseInitialPath", "/textures/"},
                                                   {"browsePreview", ""},
                                                   {nullptr, nullptr}};
zuPropertyInfo textureURLInfo("textureURL", "edit", zuProperties::PT_STRING, "Object/Diffuse Image",
                              "Texture that this shape references.", textureMeta);
zuPropertyInfo localTextureURLInfo(
    "localTextureURL", "edit", zuProperties::PT_STRING, "Object/Local Image",
    "Localmap texture that this shape references. If blank, this will default to the <TextureUrl>_local.tga",
    textureMeta);
zuPropertyInfo heightTextureURLInfo(
    "heightTextureURL", "edit", zuProperties::PT_STRING, "Object/Heightmap Image",
    "Heightmap texture that this shape references. If blank, this will default to the <TextureUrl>_h.tga",
    textureMeta);
zuPropertyInfo specularTextureURLInfo(
    "specularTextureURL", "edit", zuProperties::PT_STRING, "Object/Specular Image",
    "Specularmap texture that this shape references. If blank, this will default to the <TextureUrl>_s.tga",
    textureMeta);

// How many image windings show each display image: the image's texture is dropped with the last.
std::map<kyImage*, int>& DisplayUsers() {
  // Built on first use, so a winding constructed during static initialisation finds the map ready.
  static std::map<kyImage*, int> users;
  return users;
}

bool FileExists(const kyStr& name) {
  kyFileSystem* files = zuToolLib::import.fileSystem;
  if (!files || name.IsEmpty()) return false;
  // Opened just to learn whether it exists, so it is closed again at once.
  kyFile* file = files->OpenFileReadDefault(name.c_str(), true);
  if (!file) return false;
  files->CloseFile(file);
  return true;
}

}  // namespace

// The sign gives the turning direction: with n = (0,0,1), the corners (0,0), (4,0), (0,2) give 4,
// and swapping the last two gives -4.
float TriangleArea(const kyVec3& n, const kyVec3& a, const kyVec3& b, const kyVec3& c) {
  return 0.5f * (n * (b - a).Cross(c - a));
}

// Each corner's weight is the area left when p takes that corner's place. At p = v0 the weights
// are the whole area, 0 and 0, so the result is t0. The area must not be zero, and its sign
// matters: dividing by the absolute value of a negative area negates the result.
void BarycentricTexCoord(kyVec2& out, const kyVec3& p, const kyVec3& n, float area, const kyVec3& v0,
                         const kyVec3& v1, const kyVec3& v2, const kyVec2& t0, const kyVec2& t1, const kyVec2& t2) {
  const float w0 = TriangleArea(n, p, v1, v2);
  const float w1 = TriangleArea(n, v0, p, v2);
  const float w2 = TriangleArea(n, v0, v1, p);
  out = (t0 * w0 + t1 * w1 + t2 * w2) * (1.0f / area);
}

zuSheetWinding_Image::zuSheetWinding_Image() {
  // Binding comes before Set, since the change callback has to be in place for the first name to
  // load an image.
  BindProperties();
  textureURL.Set(kyStr("_default"));
}

zuSheetWinding_Image::zuSheetWinding_Image(const zuSheetWinding_Image& other) : zuSheetWinding_SurfaceType(other) {
  BindProperties();
  // The copy loads its own display image but keeps the copied points.
  resetToImage = false;
  // A name counts as copied when it is already equal or its Set returns true. The first false ends
  // the chain, and the names after it are not set.
  const bool copied = (other.textureURL.Get() == textureURL.Get() || textureURL.Set(other.textureURL.Get())) &&
                      (other.localTextureURL.Get() == localTextureURL.Get() ||
                       localTextureURL.Set(other.localTextureURL.Get())) &&
                      (other.heightTextureURL.Get() == heightTextureURL.Get() ||
                       heightTextureURL.Set(other.heightTextureURL.Get()));
  if (copied && other.specularTextureURL.Get() != specularTextureURL.Get()) {
    specularTextureURL.Set(other.specularTextureURL.Get());
  }
  resetToImage = true;
}

zuSheetWinding_Image::~zuSheetWinding_Image() {
  if (imageBytes) {
    kyLib::Warning("zuSheetWinding_Image::~zuSheetWinding_Image: imageBytes were not freed properly");
    FreeImageBytes();
  }
  // Gives up this winding's share of the image, which purges the texture if no other winding shows
  // it.
  SetDisplayImage(nullptr);
}

zuUtility::zuClass* zuSheetWinding_Image::Clone() const { return new zuSheetWinding_Image(*this); }

void zuSheetWinding_Image::BindProperties() {
  AddProperty(textureURLInfo, "textureURL", textureURL);
  AddProperty(localTextureURLInfo, "localTextureURL", localTextureURL);
  AddProperty(heightTextureURLInfo, "heightTextureURL", heightTextureURL);
  AddProperty(specularTextureURLInfo, "specularTextureURL", specularTextureURL);
  // The callback is bound to this object, which is why the copy constructor binds afresh as well.
  textureURL.AddChangeCallback(zuFunctions::zuCallableCaller2<void, const kyStr&, const kyStr&>(
      boost::bind(&zuSheetWinding_Image::OnTextureURLChanged, this, boost::placeholders::_1,
                  boost::placeholders::_2)));
}

void zuSheetWinding_Image::SetDisplayImage(kyImage* image) {
  // Without this return, setting the same image again could take its count from 1 to 0 and purge a
  // texture still in use.
  if (image == displayImage) return;
  std::map<kyImage*, int>& users = DisplayUsers();
  if (displayImage) {
    auto it = users.find(displayImage);
    // With two windings on one image the count goes from 2 to 1 when the first lets go; the second
    // brings it to 0, and the entry and the texture go.
    if (it != users.end() && --it->second <= 0) {
      users.erase(it);
      // A built-in image stays: the manager never makes it again.
      if (displayImage->GetName()[0] != '_') displayImage->PurgeImage();
    }
  }
  displayImage = image;
  if (displayImage) users[displayImage]++;
}

void zuSheetWinding_Image::OnTextureURLChanged(const kyStr&, const kyStr& newName) {
  if (skipTextures || !zuToolLib::import.imageManager) return;
  imageParms_t parms;
  parms.filter = TF_NEAREST;
  parms.repeat = TR_CLAMP;
  parms.depth = TD_DIFFUSE;
  parms.cubeFiles = CF_2D;
  // Picmip stays off because a reduced upload would also shrink the rectangle that
  // ResetToImageSize takes from the upload size.
  parms.allowPicmip = false;
  parms.picmip = 0;
  parms.picmipMin = -10;
  parms.anisotropy = -1.0f;
  parms.partialLoad = false;
  parms.minLod = 0.0f;
  parms.maxLod = 1000.0f;
  SetDisplayImage(zuToolLib::import.imageManager->ImageFromFile(newName.c_str(), parms));
  ResetToImageSize();
}

void zuSheetWinding_Image::ResetToImageSize() {
  if (!displayImage || !resetToImage) return;
  // Read before ClearPoints, which removes the points the origin comes from.
  const kyVec2 origin = GetOrigin();
  const float w = static_cast<float>(displayImage->uploadWidth);
  const float h = static_cast<float>(displayImage->uploadHeight);
  ClearPoints();
  // The t coordinate runs against y: for a 64 by 32 image, (0,0) gets (0,1) and (64,32) gets
  // (1,0), before the move to the old origin.
  AddPoint(kyVec2(0.0f, 0.0f), kyVec2(0.0f, 1.0f));
  AddPoint(kyVec2(0.0f, h), kyVec2(0.0f, 0.0f));
  AddPoint(kyVec2(w, h), kyVec2(1.0f, 0.0f));
  AddPoint(kyVec2(w, 0.0f), kyVec2(1.0f, 1.0f));
  MovePoints(origin);
}

bool zuSheetWinding_Image::Load(kyLexer& lexer) {
  // Reading a texture name fires the change callback, which would otherwise replace the points
  // from the file with the image's rectangle.
  resetToImage = false;
  const bool result = zuSheetWinding::Load(lexer);
  // Restored after a failed read too, so later name changes size the winding again.
  resetToImage = true;
  return result;
}

void zuSheetWinding_Image::DeleteSelectedPoints() {
  if (AllPointsSelected()) ClearPoints();
}

void zuSheetWinding_Image::Draw(unsigned int font) {
  const auto& gl = qgl.gl;
  if (!gl.glBegin) return;
  gl.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  zuSheetGLState(SHEET_STATE_NO_BLEND);
  if (kyRenderSystem* rs = zuToolLib::import.renderSystem) rs->GL_SelectTexture(0);
  if (displayImage) {
    displayImage->Bind();
    zuUtility::GL::WindingTextured(points.p[0].ToFloatPtr(), points.st[0].ToFloatPtr(), points.GetNumPoints());
    // Unbound so that whatever is drawn next isn't textured with this picture.
    if (zuToolLib::import.imageManager) zuToolLib::import.imageManager->UnbindCurrentUnit();
  }
  zuSheetWinding_SurfaceType::Draw(font);
}

kyStr zuSheetWinding_Image::GetTextureName(const char* suffix) const {
  const kyStr* explicitName = nullptr;
  if (strcasecmp(suffix, "_d") == 0) {
    explicitName = &textureURL.Get();
  } else if (strcasecmp(suffix, "_local") == 0) {
    explicitName = &localTextureURL.Get();
  } else if (strcasecmp(suffix, "_s") == 0) {
    explicitName = &specularTextureURL.Get();
  } else if (strcasecmp(suffix, "_h") == 0) {
    explicitName = &heightTextureURL.Get();
  }
  // A local, specular or height name that was filled in must exist. A missing diffuse name falls
  // through to the derived one.
  const bool required = explicitName && explicitName != &textureURL.Get() && !explicitName->IsEmpty();
  if (explicitName && !explicitName->IsEmpty()) {
    if (FileExists(*explicitName)) return *explicitName;
    if (required) {
      kyLib::Warning("Couldn't find %s", explicitName->c_str());
      return kyStr();
    }
  }
  // The derived name: the diffuse name's file name cut at its last "_", in the diffuse name's
  // folder, with the suffix and the diffuse name's extension.
  const std::string url = textureURL.Get().c_str();
  // For "textures/rock_d.tga" and "_local", the stem "textures/rock_d" is cut to "textures/rock",
  // giving "textures/rock_local.tga".
  const size_t slash = url.find_last_of("/\\");
  const size_t fileStart = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = url.rfind('.');
  // A dot inside a folder name is no extension: "a.b/rock" has none.
  const bool hasExtension = dot != std::string::npos && dot >= fileStart;
  std::string stem = hasExtension ? url.substr(0, dot) : url;
  const size_t underscore = stem.rfind('_');
  // An underscore in a folder name must not cut the path, so "my_art/rock.tga" keeps its whole
  // stem.
  if (underscore != std::string::npos && underscore >= fileStart) stem.resize(underscore);
  std::string derived = stem + suffix;
  if (hasExtension) derived += url.substr(dot);
  const kyStr name(derived.c_str());
  if (FileExists(name)) return name;
  kyLib::Warning("Couldn't find %s", name.c_str());
  return kyStr();
}

bool zuSheetWinding_Image::LoadImageBytes(const char* suffix) {
  // The winding holds one picture at a time, and after a failed load it holds none.
  FreeImageBytes();
  const kyStr name = GetTextureName(suffix);
  if (name.IsEmpty() || !zuToolLib::import.fileSystem) return false;
  imageWidth = imageHeight = 0;
  zuToolLib::import.fileSystem->ReadTGA(name.c_str(), &imageBytes, &imageWidth, &imageHeight, nullptr, true);
  // A buffer without a size is released, so HasImageBytes agrees with the result returned here.
  if (imageBytes && (imageWidth <= 0 || imageHeight <= 0)) FreeImageBytes();
  return imageBytes && imageWidth > 0 && imageHeight > 0;
}

void zuSheetWinding_Image::FreeImageBytes() {
  if (imageBytes && zuToolLib::import.fileSystem) zuToolLib::import.fileSystem->FreeImageData(imageBytes);
  imageBytes = nullptr;
  imageWidth = imageHeight = 0;
}

// Splits the winding into a fan around point 0, so n points give n - 2 triangles: five points give
// (0,1,2), (0,2,3) and (0,3,4). Must run again after the points change, because SampleImage works
// on these copies.
void zuSheetWinding_Image::BuildTriangles() {
  const int n = points.GetNumPoints();
  triangles.Clear();
  triangleTexCoords.Clear();
  triangleTests.clear();
  // The lists are already empty here, so SampleImage finds no texel.
  if (n < 3) return;
  const kyVec2 o = GetOrigin();
  // The corners are taken from the exact origin but the samples from its whole part: with an
  // origin at x = 10.6, sheet pixel 10 becomes 0, right on the corner.
  sampleOrigin = kyVec2(std::trunc(o.x), std::trunc(o.y));
  triangles.SetNum(3 * (n - 2));
  triangleTexCoords.SetNum(3 * (n - 2));
  for (int i = 1; i <= n - 2; i++) {
    const int at = 3 * (i - 1);
    const int corners[3] = {0, i, i + 1};
    for (int k = 0; k < 3; k++) {
      const kyVec2 p = points.p[corners[k]] - o;
      triangles[at + k] = kyVec3(p.x, p.y, 0.0f);
      triangleTexCoords[at + k] = points.st[corners[k]];
    }
    triangleTest_t test;
    for (int k = 0; k < 3; k++) {
      const kyVec2 a(triangles[at + k].x, triangles[at + k].y);
      const kyVec2 b(triangles[at + (k + 1) % 3].x, triangles[at + (k + 1) % 3].y);
      test.normal[k] = kyWinding2D::EdgeNormal(a, b);
      // A point q on the edge gives normal * q - offset = 0, which SampleImage still counts as
      // inside.
      test.offset[k] = test.normal[k] * a;
    }
    // Negative for the point order of ResetToImageSize: the first triangle of a 64 by 32 image has
    // the area -1024.
    test.area = TriangleArea(kyVec3(0.0f, 0.0f, 1.0f), triangles[at], triangles[at + 1], triangles[at + 2]);
    triangleTests.push_back(test);
  }
}

const unsigned char* zuSheetWinding_Image::SampleImage(int x, int y) const {
  if (!displayImage || !imageBytes || imageWidth <= 0 || imageHeight <= 0) return nullptr;
  const kyVec3 p(static_cast<float>(x) - sampleOrigin.x, static_cast<float>(y) - sampleOrigin.y, 0.0f);
  const kyVec3 normal(0.0f, 0.0f, 1.0f);
  bool found = false;
  kyVec2 st(0.0f, 0.0f);
  // The last triangle holding the point decides: looked for from the end.
  for (int t = static_cast<int>(triangleTests.size()) - 1; t >= 0 && !found; t--) {
    const int i = 3 * t;
    const kyVec3* v = &triangles[i];
    const triangleTest_t& test = triangleTests[static_cast<size_t>(t)];
    const kyVec2 q(p.x, p.y);
    // The point test of the triangle's winding (epsilon 0), its edges prepared.
    if (test.normal[0] * q - test.offset[0] > 0.0f || test.normal[1] * q - test.offset[1] > 0.0f ||
        test.normal[2] * q - test.offset[2] > 0.0f) {
      continue;
    }
    const float area = test.area;
    // Three points on a line weigh nothing.
    if (area == 0.0f) continue;
    kyVec2 weighted;
    BarycentricTexCoord(weighted, p, normal, std::fabs(area), v[0], v[1], v[2], triangleTexCoords[i],
                        triangleTexCoords[i + 1], triangleTexCoords[i + 2]);
    // The weights are signed but were divided by the absolute area. In a triangle of area -1024,
    // the point at v0 weighs -1024 and yields minus its texture coordinate; the negation turns
    // that back.
    st = -weighted;
    found = true;
  }
  // A coordinate far outside the picture (a degenerate sliver) maps to no texel.
  if (!found || !(std::fabs(st.x) < 1e6f) || !(std::fabs(st.y) < 1e6f)) return nullptr;
  // The remainder repeats the picture: with a width of 64, 1.25 gives 80 and so column 16, and
  // exactly 1.0 wraps to column 0.
  const long long column = static_cast<long long>(std::trunc(st.x * static_cast<float>(imageWidth))) % imageWidth;
  const long long row = static_cast<long long>(std::trunc(st.y * static_cast<float>(imageHeight))) % imageHeight;
  // Four bytes a texel: width 64, row 2, column 3 gives 524. The 64-bit arithmetic keeps large
  // pictures from overflowing.
  const long long offset = 4 * (static_cast<long long>(imageWidth) * row + column);
  // The remainder keeps the sign of a negative coordinate, so the offset can fall below zero.
  if (offset < 0 || offset >= 4LL * imageWidth * imageHeight) return nullptr;
  // Points into imageBytes, so it is valid only until the next LoadImageBytes or FreeImageBytes.
  return imageBytes + offset;
}
