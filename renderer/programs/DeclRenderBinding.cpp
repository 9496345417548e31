// Render-binding declarations: the body of a vector, texture or attribute binding, and the
// listing line.
#include "renderer/programs/DeclRenderBinding.h"

#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "framework/decls/DeclParseHelper.h"
#include "renderer/Image.h"

namespace {

// Lets List print a texture binding that has no image.
const char* ImageName(const kyImage* image) { return image ? image->GetName() : ""; }

}  // namespace

// Clearing both unions whole also leaves their image pointers null. The callback must be set from
// the start, because Refresh calls it without a test.
zuDeclRenderBinding::zuDeclRenderBinding() : refreshCallback(R_NoBindingRefresh) {
  std::memset(&defaultValue, 0, sizeof(defaultValue));
  std::memset(&currentValue, 0, sizeof(currentValue));
}

// ParseVector repeats the single 0, so a defaulted binding is the vector 0 0 0 0.
const char* zuDeclRenderBinding::DefaultDefinition() const { return "{\n\tvector { 0 }\n}\n"; }

// The body is an optional infrequent, a type word and that type's value. The type parsers fill
// only defaultValue; it is copied to currentValue once the value has parsed, so a new parse also
// replaces whatever was written there since. A bad value returns before the copy and leaves
// currentValue as it was.
bool zuDeclRenderBinding::Parse(const char* text, int textLength) {
  kyParser src(DECL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  kyToken token;
  if (!src.SkipUntilString("{", &token) || !src.ReadToken(&token)) {
    return false;
  }
  if (!token.CompareNoCase("infrequent")) {
    // The registration after the parse gives the binding its slot.
    envIndex = 0;
    if (!src.ReadToken(&token)) {
      return false;
    }
  }
  bool parsed;
  if (!token.CompareNoCase("vector")) {
    type = BINDING_VECTOR;
    parsed = ParseVector(src);
  } else if (!token.CompareNoCase("texture")) {
    type = BINDING_TEXTURE;
    parsed = ParseTexture(src);
  } else if (!token.CompareNoCase("attrib")) {
    type = BINDING_ATTRIB;
    parsed = ParseAttrib(src);
  } else {
    src.Warning("zuDeclRenderBinding::Parse : Unknown render binding type: %s", token.c_str());
    return false;
  }
  if (!parsed) {
    return false;
  }
  currentValue = defaultValue;
  return src.ExpectTokenString("}");
}

// "{ x [y [z [w]]] }" on one line; the missing components repeat the given ones.
bool zuDeclRenderBinding::ParseVector(kyParser& src) {
  kyToken token;
  if (!src.ReadTokenOnLine(&token) || token != "{") {
    return false;
  }
  float values[4] = {};
  int count = 0;
  while (src.ReadTokenOnLine(&token) && token != "}") {
    // The test comes before the write, so a fifth value is refused and never stored past
    // values[3].
    if (count == 4) {
      src.Warning("zuDeclRenderBinding::ParseVector : vector with more than 4 values");
      return false;
    }
    float sign = 1.0f;
    // A minus sign is a token of its own, so a negative component takes two reads. After it only a
    // number will do, while any other word without a minus is stored as 0 and still counts as a
    // component.
    if (token == "-") {
      if (!src.ReadTokenOnLine(&token)) {
        return false;
      }
      if (token.type != TOKEN_NUMBER) {
        src.Warning("zuDeclRenderBinding::ParseVector : bad syntax for negative number");
        return false;
      }
      sign = -1.0f;
    }
    values[count++] = token.type == TOKEN_NUMBER ? sign * token.GetFloatValue() : 0.0f;
  }
  float* out = defaultValue.vector;
  // The given values repeat by position: { 2 } becomes 2 2 2 2, { 2 5 } becomes 2 5 2 5, and { 2 5
  // 7 } becomes 2 5 7 5.
  switch (count) {
    case 0:
      src.Warning("zuDeclRenderBinding::ParseVector : vector with 0 values");
      return false;
    case 1: out[0] = out[1] = out[2] = out[3] = values[0]; break;
    case 2:
      out[0] = out[2] = values[0];
      out[1] = out[3] = values[1];
      break;
    case 3:
      // The fourth component takes the second value.
      out[0] = values[0];
      out[1] = out[3] = values[1];
      out[2] = values[2];
      break;
    default: std::memcpy(out, values, sizeof(values)); break;
  }
  return true;
}

// "{ [usage or kind word] image reference }".
bool zuDeclRenderBinding::ParseTexture(kyParser& src) {
  kyToken token;
  if (!src.ExpectTokenString("{") || !src.ReadToken(&token)) {
    return false;
  }
  static const struct {
    const char* word;
    bool isKind;
    int32_t code;
  } words[] = {{"diffuse", false, BINDING_USAGE_DIFFUSE},     {"specular", false, BINDING_USAGE_SPECULAR},
               {"local", false, BINDING_USAGE_LOCAL},         {"cubeMap", true, BINDING_KIND_CUBEMAP},
               {"cameraCubeMap", true, BINDING_KIND_CAMERA_CUBEMAP}, {"halfSphereMap", true, BINDING_KIND_HALFSPHERE}};
  int32_t usage = BINDING_USAGE_DEFAULT;
  int32_t kind = BINDING_KIND_2D;
  bool recognised = false;
  // At most one word is taken, so a declaration sets the usage or the kind and the other keeps its
  // default. With cubeMap the kind is BINDING_KIND_CUBEMAP and the usage stays
  // BINDING_USAGE_DEFAULT.
  for (const auto& w : words) {
    if (!token.CompareNoCase(w.word)) {
      (w.isKind ? kind : usage) = w.code;
      recognised = true;
      break;
    }
  }
  if (!recognised) {
    // The word begins the image reference.
    src.UnreadToken(&token);
  }
  imageParms_t parms;
  // Both codes have to be in parms before the image reference is parsed. The binding afterwards
  // records its own two values, not what parms holds after the call.
  parms.depth = usage;
  parms.cubeFiles = kind;
  defaultValue.texture.image = R_ParseImageParameters(src, &parms);
  defaultValue.texture.usage = usage;
  defaultValue.texture.kind = kind;
  return src.ExpectTokenString("}");
}

// Unlike the other two types, the index has no braces of its own: the next brace is the one Parse
// expects at the end of the declaration.
bool zuDeclRenderBinding::ParseAttrib(kyParser& src) {
  kyToken token;
  if (!src.ReadTokenOnLine(&token)) {
    return false;
  }
  if (token.type != TOKEN_NUMBER) {
    src.Warning("zuDeclRenderBinding::ParseAttrib : bad syntax for attribute index");
    return false;
  }
  defaultValue.attrib = token.GetIntValue();
  return true;
}

void zuDeclRenderBinding::List() const {
  common->Printf("%s ", GetName());
  switch (type) {
    case BINDING_VECTOR: {
      // The type decides which union member is valid, so each case reads its own member and no
      // other.
      const float* c = currentValue.vector;
      const float* d = defaultValue.vector;
      common->Printf("VECTOR cur: %f %f %f %f def: %f %f %f %f\n", c[0], c[1], c[2], c[3], d[0], d[1], d[2], d[3]);
      break;
    }
    case BINDING_TEXTURE:
      common->Printf("TEXTURE cur:'%s' def:'%s'\n", ImageName(currentValue.texture.image),
                     ImageName(defaultValue.texture.image));
      break;
    case BINDING_ATTRIB: common->Printf("ATTRIB cur:%d def:%d\n", currentValue.attrib, defaultValue.attrib); break;
    default: common->Printf("UNKNOWN\n"); break;
  }
}

void R_NoBindingRefresh(zuDeclRenderBinding*) {}

zuDeclRenderBinding* R_FindRenderBinding(const char* name) {
  if (!declManager) {
    return nullptr;
  }
  // The cast gives null for a name that was not found and for a declaration of another class
  // alike.
  return dynamic_cast<zuDeclRenderBinding*>(
      declManager->FindType(declManager->GetDeclTypeHandles().renderBinding, name, false));
}
