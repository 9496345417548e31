// Surface types (what a surface is made of, with free properties for the game) and stuff types
// (the models that instanced clutter distributes).
#pragma once

#include "corelib/containers/List.h"
#include "corelib/data/Dict.h"
#include "corelib/text/Str.h"
#include "framework/decls/types/DeclTypeCommon.h"

class zuDeclSurfaceType : public kyDecl {
public:
  size_t Size() const override;
  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;

  // The declaration's own name unless the text gives "type".
  const char* GetTypeName() const { return type.c_str(); }
  const kyDict& GetProperties() const { return properties; }

private:
  kyStr type;
  kyDict properties;
};

class zuDeclStuffType : public kyDecl {
public:
  size_t Size() const override;
  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;

  int GetNumModels() const { return models.Num(); }
  const char* GetModel(int i) const { return models[i].c_str(); }
  bool GetRandomizeAngles() const { return randomizeAngles; }
  // The lower-detail stuff type, or null.
  const zuDeclStuffType* GetLod() const { return lod; }

  // Rebuilds the declaration's text from the fields; false (text unchanged) when a model name
  // holds a quote or a line break.
  bool WriteText();

private:
  kyList<kyStr> models{16};
  bool randomizeAngles = false;
  const zuDeclStuffType* lod = nullptr;
};
