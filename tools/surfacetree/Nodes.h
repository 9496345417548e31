// The surface-tree classes as far as their registration and editable properties go: the named
// nodes and the root, the paintable layers, control points, image slots with their image-properties
// twins, the image sources and the stamp.
#pragma once

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/DrawVert.h"
#include "corelib/memory/PoolAllocator.h"
#include "tools/common/Editable.h"
#include "tools/surfacetree/ImageSource.h"

class kyMaterial;
class kyToken;

namespace zuSurfaceTree {

using zuProperties::zuPropertyValue;
using zuUtility::zuClass;
using zuUtility::zuEditable;
using zuUtility::zuNamed;
using zuUtility::zuSerializable;

class zuNode : public zuNamed {
  ZU_DECLARE_CLASS(zuNode)
};

class zuNode_Visual;
class zuImage;

// A terrain mesh: draw vertices and 32-bit triangle indexes. The two derived lists are filled by
// a finishing step nothing here needs; they stay empty.
struct zuTerrainMesh {
  kyList<kyDrawVert> verts;
  kyList<uint32_t> indexes;
  kyList<int32_t> derived[2];
};

// The root of a surface-tree document: its properties, its layers in drawing order, and the
// terrain of the model it names.
class zuRootNode : public zuNode {
  ZU_DECLARE_CLASS(zuRootNode)
public:
  zuRootNode();
  ~zuRootNode() override;

  // Reads a ".sft" document (the second argument has no meaning yet: 0); false, with warnings, for
  // a missing or malformed file, which leaves the layers read before the fault.
  bool LoadTree(const char* path, int unused);
  // Writes the document below the save path through a temporary file renamed over the old one.
  bool SaveTree(const char* path);
  // Frees the layers and the terrain.
  void Clear();
  // Takes the mesh, its flattened copy (positions (s, t, 0)), the bounds and the material from the
  // model named by "modelName"; empty without one.
  void BuildTerrain();

  const zuTerrainMesh& GetTerrainMesh() const { return mesh; }
  const zuTerrainMesh& GetFlatTerrainMesh() const { return flatMesh; }
  const kyBounds& GetBounds() const { return bounds; }
  const kyMaterial* GetTerrainMaterial() const { return material; }
  // Indexes in "detailTexture0" to "detailTexture3" and in the layers' distinct surface types
  // (document order), compared without regard to case; -1 when missing.
  int FindDetailTextureIndex(const char* name) const;
  int FindSurfaceTypeIndex(const char* name) const;
  void GetSurfaceTypes(kyList<kyStr>& out) const;

  zuPropertyValue<kyStr> modelName, stModelName, overlayImage;
  zuPropertyValue<float> overlayImageAlpha;
  zuPropertyValue<kyStr> detailTexture[4];
  // Owned, in drawing order.
  kyList<zuNode_Visual*> children;

private:
  bool ReadTree(kyLexer& src);
  zuTerrainMesh mesh, flatMesh;
  kyBounds bounds;
  const kyMaterial* material = nullptr;
};

// 1.0 when the index is the channel the bits name (4 → 0, 8 → 1, 16 → 2, 32 → 3, else the value
// itself), else 0.0.
float DetailChannelMatch(int index, int channelBits);

// A paintable layer: an editable without a name, owned by a node of the tree.
class zuNode_Visual : public zuEditable {
  ZU_DECLARE_CLASS(zuNode_Visual)
public:
  enum { MAX_LAYER_IMAGES = 8 };
  zuNode_Visual() = default;
  // Releases the image slots.
  ~zuNode_Visual() override;

  // The layer's part of a document: its property table and image slots ("slot n image ..."), then
  // what the class adds; LoadLayer reads up to the layer's closing brace.
  virtual bool SaveLayer(kyFile* file);
  bool LoadLayer(kyLexer& src);
  // A key of the class's own; false when not taken.
  virtual bool LoadKey(const kyToken& /*token*/, kyLexer& /*src*/) { return false; }

  // The node whose layer this is; null until the tree places it.
  zuNamed* owner = nullptr;
  // Held references; null for an empty slot.
  zuImage* images[MAX_LAYER_IMAGES] = {};

  zuPropertyValue<kyVec3> color;
  zuPropertyValue<kyVec2> texScale;
  zuPropertyValue<bool> inverseAlpha;
  zuPropertyValue<float> rampWidth, alpha, texRotation;
  zuPropertyValue<bool> clampToEdge;
  zuPropertyValue<kyStr> surfaceType;
  zuPropertyValue<float> surfaceTypeThreshold;
  zuPropertyValue<bool> propagateDistribution;
  zuPropertyValue<kyVec2> distributionPatternTexScale;
  zuPropertyValue<float> distributionPatternRotation;
  zuPropertyValue<kyStr> blendStr;
  zuPropertyValue<kyVec4> blendParms;
  zuPropertyValue<int> detailTextureType;
  zuPropertyValue<float> texMaskRotation;

protected:
  // The sixteen layer properties, run by the projector's and the image renderer's constructors.
  void RegisterVisualProperties();
  void OnBlendStrChanged(const kyStr& oldValue, const kyStr& newValue);
};

class zuControlPoint;

class zuRoad : public zuNode_Visual {
  ZU_DECLARE_CLASS(zuRoad)
public:
  zuRoad();
  ~zuRoad() override;
  bool SaveLayer(kyFile* file) override;
  bool LoadKey(const kyToken& token, kyLexer& src) override;
  zuPropertyValue<kyStr> roadTemplateName;
  // Owned, in order along the road.
  kyList<zuControlPoint*> points;
};

class zuVonoStampFile;
struct zuRenderPass;

// A layer of stamps: the stamp file it names, drawn over a pass's results by the compiler's stamp
// rasterizer.
class zuStampNode : public zuNode_Visual {
  ZU_DECLARE_CLASS(zuStampNode)
public:
  zuStampNode();
  ~zuStampNode() override;
  zuPropertyValue<kyStr> stampFileName;

  // The file of "stampFileName" (read when the name changes); null without a name.
  zuVonoStampFile* GetStampFile() const { return stampFile; }
  // Draws the file's stamps over the pass target's images and leaves the results there. Nothing
  // for the kinds that take no stamps. False, with "Error rendering %s", when memory runs out, and
  // when the rasterizer cannot start.
  bool RenderPass(const zuRenderPass& pass);

private:
  void OnStampFileNameChanged(const kyStr& oldValue, const kyStr& newValue);
  zuVonoStampFile* stampFile = nullptr;
};

class zuWindingProjector : public zuNode_Visual {
  ZU_DECLARE_CLASS(zuWindingProjector)
public:
  zuWindingProjector();
  zuPropertyValue<kyVec3> origin;
  zuPropertyValue<bool> parallel;
  zuPropertyValue<int> numSides;
  zuPropertyValue<bool> tcFromMesh;
};

class zuImageRenderer : public zuNode_Visual {
  ZU_DECLARE_CLASS(zuImageRenderer)
public:
  zuImageRenderer();
  zuPropertyValue<kyStr> uvType;
  zuPropertyValue<float> projectionAngle;
};

class zuControlPoint : public zuSerializable {
  ZU_DECLARE_CLASS(zuControlPoint)
public:
  // A road holds many: they come from a pool of 256 records a block. Null (no object) once the
  // pools are shut down.
  static void* operator new(size_t size) noexcept;
  static void operator delete(void* memory, size_t size);
  kyVec3 position = kyVec3(0.0f, 0.0f, 0.0f);
};
typedef zuPoolAllocator<zuControlPoint, &zuPoolAllocator_DefaultIdentifier, 256u> zuControlPointPool;

class zuImage;

class zuImageProperties : public zuEditable {
  ZU_DECLARE_CLASS(zuImageProperties)
public:
  zuImageProperties();
  zuPropertyValue<kyStr> clampToEdge;  // "0" default, "1" repeat, "2" clamp

  // Reads the class's block from its "{": each key offered to the base parser, then to the
  // class's; an unknown key or a missing "}" is a lexer error and fails the load.
  bool Load(kyLexer& lexer) override;
  // Writes the block's lines (without the braces) at the file's indent.
  bool Save(kyFile* file) override;
  // The base key: "clampToEdge" with its digit.
  bool ParseBaseKey(const kyToken& token, kyLexer& lexer);
  // The class's own keys; the default reads any key of the property table by its type.
  virtual bool ParseKey(const kyToken& token, kyLexer& lexer);
  virtual void Reset() { clampToEdge.Set("0"); }
  // A source for these properties, shared when one already matches; null when there is none.
  virtual zuImageSource* CreateImageSource() { return nullptr; }
  // The text of the saved lines: two properties with the same signature share a source.
  kyStr Signature();
  int GetEdgeMode() const;
  // The image these properties belong to (null outside one); a change rebinds its source.
  zuImage* owner = nullptr;
  void Rebind();
  void OnValueChanged(const kyStr& oldValue, const kyStr& newValue);
  // The same for values of any type.
  template <class T>
  void OnAnyValueChanged(const T&, const T&) {
    if (!loading) {
      Rebind();
    }
  }

protected:
  // Writes every property of the table but the base one, one "key value" line each.
  void SaveTable(kyFile* file);
  bool LoadBlock(kyLexer& lexer);
  // True while Load reads the block: the owner takes its source once the block is read.
  bool loading = false;
};

class zuImage_Generator_Properties : public zuImageProperties {
  ZU_DECLARE_CLASS(zuImage_Generator_Properties)
public:
  zuImage_Generator_Properties();
  zuPropertyValue<int> resolution, seed;
  zuPropertyValue<float> bias, gain;
  // The generator of the twin class (the properties class name without "_Properties").
  zuImageSource* CreateImageSource() override;
};

class zuImage_Generator_Rocky_Properties : public zuImage_Generator_Properties {
  ZU_DECLARE_CLASS(zuImage_Generator_Rocky_Properties)
public:
  zuImage_Generator_Rocky_Properties();
  zuPropertyValue<float> frequency;
  zuPropertyValue<int> octaves;
  zuPropertyValue<float> persistence, scaleFactor;
};

class zuImage_Generator_RawNoise_Properties : public zuImage_Generator_Properties {
  ZU_DECLARE_CLASS(zuImage_Generator_RawNoise_Properties)
public:
  zuImage_Generator_RawNoise_Properties();
  zuPropertyValue<float> frequency;
  zuPropertyValue<int> octaves;
  zuPropertyValue<float> persistence, scaleFactor;
};

class zuImage_Generator_Marble_Properties : public zuImage_Generator_Properties {
  ZU_DECLARE_CLASS(zuImage_Generator_Marble_Properties)
public:
  zuImage_Generator_Marble_Properties();
  zuPropertyValue<kyVec2> frequency;
  zuPropertyValue<int> octaves;
  zuPropertyValue<float> persistence;
  zuPropertyValue<kyVec3> scaleFactor;
};

class zuTextureTGA_Properties : public zuImageProperties {
  ZU_DECLARE_CLASS(zuTextureTGA_Properties)
public:
  zuTextureTGA_Properties();
  zuPropertyValue<kyStr> fileName;

  bool ParseKey(const kyToken& token, kyLexer& lexer) override;
  bool Save(kyFile* file) override;
  void Reset() override;
  zuImageSource* CreateImageSource() override;
};

class zuGeometryBased_Properties : public zuImageProperties {
  ZU_DECLARE_CLASS(zuGeometryBased_Properties)
public:
  zuGeometryBased_Properties();
  zuPropertyValue<int> resolution;
  // Lower and upper limits of altitude and slope: enabled, value, fuzziness each.
  struct limit_t {
    zuPropertyValue<bool> enabled;
    zuPropertyValue<float> value, fuzziness;
  };
  limit_t minAltitude, minSlope, maxAltitude, maxSlope;

  // "resolution" is kept within 1 .. the library's maximum image size, with a lexer warning when
  // it is not; the limits take "value fuzziness", their switches a bool.
  bool ParseKey(const kyToken& token, kyLexer& lexer) override;
  bool Save(kyFile* file) override;
  void Reset() override;
  zuImageSource* CreateImageSource() override;
};

class zuDynamicTexture_Properties : public zuImageProperties {
  ZU_DECLARE_CLASS(zuDynamicTexture_Properties)
public:
  zuImageSource* CreateImageSource() override;
};

// An image slot: names its image-properties class by "imageSourceType", owns that object and holds
// one reference to the source the properties give. Reference-counted: shared by declarations.
class zuImage : public zuEditable {
  ZU_DECLARE_CLASS(zuImage)
public:
  zuImage();
  ~zuImage() override;
  zuImageProperties* GetProperties() const { return properties; }
  zuPropertyValue<kyStr> imageSourceType;

  // Reads "image", the properties class name and that class's block; false (with the reason
  // reported) when the class cannot be made or its block does not read.
  bool Load(kyLexer& lexer) override;
  // Writes "image <class> {", the properties' lines and "}".
  bool Save(kyFile* file) override;
  zuImageSource* GetSource() const { return source; }
  // Takes the reference the caller holds on newSource; the previous source is released.
  void SetSource(zuImageSource* newSource);
  int GetWidth() const { return source ? source->GetWidth() : 0; }
  int GetHeight() const { return source ? source->GetHeight() : 0; }
  void AddRef() { refCount++; }
  // The last release deletes the slot.
  void Release();
  int GetRefCount() const { return refCount; }

private:
  void OnSourceTypeChanged(const kyStr& oldValue, const kyStr& newValue);
  zuImageProperties* properties = nullptr;
  zuImageSource* source = nullptr;
  int refCount = 1;
};

// The generators: creatable and saved with their keys; no pixels are specified for them, so they
// page in nothing and say so once.
class zuImage_Generator : public zuImageSource {
  ZU_DECLARE_CLASS(zuImage_Generator)
public:
  int GetWidth() const override { return resolution; }
  int GetHeight() const override { return resolution; }
  int GetNumChannels() const override { return 1; }
  bool PageInRect(int x, int y, int width, int height, int repeat, int tag) override;
  bool PageInWindow(const float window[4], int repeat, int tag) override;
  int resolution = 256;
};
class zuImage_Generator_Rocky : public zuImage_Generator {
  ZU_DECLARE_CLASS(zuImage_Generator_Rocky)
};
class zuImage_Generator_RawNoise : public zuImage_Generator {
  ZU_DECLARE_CLASS(zuImage_Generator_RawNoise)
};
class zuImage_Generator_Marble : public zuImage_Generator {
  ZU_DECLARE_CLASS(zuImage_Generator_Marble)
};


}  // namespace zuSurfaceTree
