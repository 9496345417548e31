// Ambient cube maps: directional ambient lights and colours from which the renderer's ambient,
// light (ambient plus sun) and specular cube maps and a colour gradient strip are generated.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"

class kyFile;
class kyParser;

struct zuAmbientLight {
  float direction[3] = {0.0f, 0.0f, 1.0f};  // lights normals that face it; not normalised
  float color[3] = {1.0f, 1.0f, 1.0f};
  kyStr name;
  bool specular = true;
  bool ambient = true;
};

class zuDeclAmbientCubeMap : public kyDecl {
public:
  static constexpr int CUBE_SIZE = 64;
  static constexpr int GRADIENT_SIZE = 16;

  zuDeclAmbientCubeMap();
  ~zuDeclAmbientCubeMap() override;
  const char* DefaultDefinition() const override { return "{\n}"; }
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  size_t Size() const override { return sizeof(*this); }

  // Takes the current sun and regenerates the light cube map (not on indoors maps).
  void SetSunParameters(const float direction[3], const float colour[3]);
  // The declaration text of the current values, set as the declaration's text.
  bool UpdateText();
  bool Save();
  // Rebuilds the cube and gradient images from the fields through their generators. Inline and
  // through the images' virtual operations, so the atmosphere editor plug-in runs the engine's own.
  void RegenerateImages() {
    for (kyImage* image : {ambientCubeImage, lightCubeImage, specularCubeImage, gradientImage}) {
      if (image && image->generator) image->Reload(false, true);
    }
  }
  // Writes the declaration text to f.
  void WriteText(kyFile* f) const;

  // The generators the image manager calls.
  void GenerateAmbientCubeMap(kyImage* image);
  void GenerateLightCubeMap(kyImage* image);
  void GenerateSpecularCubeMap(kyImage* image);
  void GenerateGradientMap(kyImage* image);

  // The texels the generators upload, six faces of CUBE_SIZE² RGBA bytes, for the tests and tools
  // that look at them without a texture; kind 0 ambient, 1 light, 2 specular.
  void ComputeCubeFaces(int kind, unsigned char* faces[6]);
  void ComputeGradient(unsigned char strip[GRADIENT_SIZE * 4]) const;

  kyImageGeneratorFunctor<zuDeclAmbientCubeMap> ambientGenerator;
  kyImageGeneratorFunctor<zuDeclAmbientCubeMap> lightGenerator;
  kyImageGeneratorFunctor<zuDeclAmbientCubeMap> specularGenerator;
  kyImageGeneratorFunctor<zuDeclAmbientCubeMap> gradientGenerator;
  kyList<zuAmbientLight> lights{16};
  bool indoors = false;
  kyStr envMap;
  float ambientColor[3] = {0.5f, 0.5f, 0.5f};
  float highLightColor[3] = {0.8f, 0.8f, 0.8f};
  float brightness = 1.0f;
  float sunDirection[3] = {};
  float sunColor[3] = {};
  float averageColor[4] = {};
  float minSpecAmbientColor[3] = {0.6f, 0.6f, 0.6f};
  float minSpecShadowColor[3] = {0.5f, 0.5f, 0.5f};
  kyImage* ambientCubeImage = nullptr;
  kyImage* lightCubeImage = nullptr;
  kyImage* specularCubeImage = nullptr;
  kyImage* envMapImage = nullptr;
  kyImage* gradientImage = nullptr;

private:
  bool ParseAmbientLight(kyParser& src);
  void CreateImages();
  // Fills the shared float faces for one kind of map.
  void Accumulate(int kind);
  void UploadFaces(kyImage* image, kyImageGeneratorFunctorBase* generator, int kind);
};

// Adds a light to float cube faces (N x N RGBA each): diffuse by the cosine to the texel
// direction, specular by that cosine to a power; channels saturate at 1, alpha is untouched.
void R_AddDiffuseCubeLight(float* faces[6], int size, const float lightDir[3], const float colour[3]);
void R_AddSpecularCubeLight(float* faces[6], int size, const float lightDir[3], const float colour[3], float power);
