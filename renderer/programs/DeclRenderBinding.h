// Render bindings: the named values render programs read (a four-component vector, a texture or a
// vertex-attribute index), each with the default its declaration gives and the current value the
// back end writes before programs read it.
#pragma once

#include <cstdint>

#include "framework/decls/DeclManager.h"

class kyImage;
class kyParser;

enum renderBindingType_t : int32_t { BINDING_VECTOR = 0, BINDING_TEXTURE = 1, BINDING_ATTRIB = 2 };

// Texture usage codes (the image manager's depth codes: 3 is the local normal map) and kinds (its
// cube-map storage codes).
enum { BINDING_USAGE_SPECULAR = 0, BINDING_USAGE_DIFFUSE = 1, BINDING_USAGE_DEFAULT = 2, BINDING_USAGE_LOCAL = 3 };
enum { BINDING_KIND_2D = 0, BINDING_KIND_CUBEMAP = 1, BINDING_KIND_CAMERA_CUBEMAP = 2, BINDING_KIND_HALFSPHERE = 3 };

// One binding value; which member holds it follows the binding's type.
union renderBindingValue_t {
  float vector[4];
  struct {
    kyImage* image;
    int32_t usage;
    int32_t kind;
  } texture;
  int32_t attrib;
};
static_assert(sizeof(renderBindingValue_t) == 16, "four words");

class zuDeclRenderBinding;
typedef void (*renderBindingRefresh_t)(zuDeclRenderBinding* binding);

class zuDeclRenderBinding : public kyDecl {
public:
  zuDeclRenderBinding();

  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;
  // Leaves the values alone: only the environment slot is given up.
  void FreeData() override { envIndex = -1; }
  size_t Size() const override { return sizeof(zuDeclRenderBinding); }
  void List() const override;

  bool IsVector() const { return type == BINDING_VECTOR; }
  bool IsTexture() const { return type == BINDING_TEXTURE; }
  bool IsAttrib() const { return type == BINDING_ATTRIB; }
  // An environment binding ("infrequent" and given a slot): uploaded once per view.
  bool IsEnvironment() const { return envIndex >= 0; }
  // Calls refreshCallback, which may update currentValue just before it is uploaded.
  void Refresh() { refreshCallback(this); }

  // The fields are the back end's to read and write per view and per surface.
  renderBindingType_t type = BINDING_VECTOR;
  renderBindingValue_t defaultValue;
  // -1: an ordinary binding; otherwise the slot in the environment list.
  int32_t envIndex = -1;
  renderBindingValue_t currentValue;
  renderBindingRefresh_t refreshCallback;

private:
  bool ParseVector(kyParser& src);
  bool ParseTexture(kyParser& src);
  bool ParseAttrib(kyParser& src);
};

// The refresh of a binding whose current value is whatever was last written into it.
void R_NoBindingRefresh(zuDeclRenderBinding* binding);
// Finds a binding by name without making a default one; null when there is none.
zuDeclRenderBinding* R_FindRenderBinding(const char* name);
