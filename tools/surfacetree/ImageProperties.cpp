// Image slots and their image-properties classes: reading and writing their blocks, and the
// sources they give through the image-source manager.
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/data/TextUtilities.h"
#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "framework/decls/DeclManager.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/GeometryBased.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/SurfaceTreeManager.h"
#include "tools/surfacetree/TextureTGA.h"

namespace zuSurfaceTree {

namespace {

using zuProperties::zuPropertyEntry;

void WriteLine(kyFile* file, const char* text) { zuTextUtilities::GetInstance()->Write(file, text, true); }

// Sharing rests on this text comparison: a source keeps the signature it was made from, and
// properties that give the same text may use it. The cast is needed because Signature() works
// through the non-const Save.
bool MatchSignature(const zuImageSource* source, const zuImageProperties* properties) {
  return source->signature == const_cast<zuImageProperties*>(properties)->Signature();
}

// The source's destructor drops its page and textures from the cache.
void DestroySource(zuImageSource* source) { delete source; }

// Used for the rocky, raw-noise and marble classes. The static_cast holds because
// RegisterImageSourceTypes ties this creator to names of generator properties only; registering
// another class with it would read the wrong members.
template <class T>
zuImageSource* CreateGenerator(const zuImageProperties* properties) {
  T* generator = new T;
  const zuImage_Generator_Properties* p = static_cast<const zuImage_Generator_Properties*>(properties);
  generator->resolution = p->resolution.Get();
  generator->edgeMode = p->GetEdgeMode();
  // Taken from the same properties MatchSignature will later be given, so the next slot with equal
  // values finds this source instead of making a second one.
  generator->signature = const_cast<zuImageProperties*>(properties)->Signature();
  return generator;
}

zuImageSource* CreateTGA(const zuImageProperties* properties) {
  const zuTextureTGA_Properties* p = static_cast<const zuTextureTGA_Properties*>(properties);
  zuTextureTGA* source = new zuTextureTGA(p->fileName.Get().c_str(), p->GetEdgeMode());
  source->signature = const_cast<zuImageProperties*>(properties)->Signature();
  return source;
}

zuImageSource* CreateGeometryBased(const zuImageProperties* properties) {
  const zuGeometryBased_Properties* p = static_cast<const zuGeometryBased_Properties*>(properties);
  zuGeometryBased* source = new zuGeometryBased;
  source->edgeMode = p->GetEdgeMode();
  // A value set through the editor has not passed the reader's clamp.
  const int maxSize = zuSurfaceTreeManager::GetInstance().GetMaxImageSize();
  const int resolution = p->resolution.Get();
  // With a maximum of 4096, a resolution of 0 becomes 1, 10000 becomes 4096 and 256 stays as it
  // is.
  source->resolution = resolution < 1 ? 1 : (resolution > maxSize ? maxSize : resolution);
  // Pairs references, so the loop below reads straight from the properties and writes straight
  // into the source. A new limit needs a row here as well as in ParseKey, Save and Reset.
  const struct {
    const zuGeometryBased_Properties::limit_t& from;
    zuGeometryBased::limit_t& to;
  } limits[] = {{p->minAltitude, source->minAltitude},
                {p->maxAltitude, source->maxAltitude},
                {p->minSlope, source->minSlope},
                {p->maxSlope, source->maxSlope}};
  for (const auto& l : limits) {
    l.to.enabled = l.from.enabled.Get();
    l.to.value = l.from.value.Get();
    l.to.fuzziness = l.from.fuzziness.Get();
  }
  kyDeclManager* decls = zuToolLib::import.declManager;
  if (decls) {
    const int type = decls->GetDeclTypeHandles().renderProgram;
    // A negative handle means the declaration type is not registered, and the lookup is skipped.
    // The type is compared again before the downcast, so anything else found under this name
    // leaves the program null.
    kyDecl* decl = type >= 0 ? decls->FindType(type, "vonogen/geometryBasedDistribution", true) : nullptr;
    source->program = decl && decl->GetType() == type ? static_cast<const zuDeclRenderProgram*>(decl) : nullptr;
  }
  source->signature = const_cast<zuImageProperties*>(properties)->Signature();
  return source;
}

zuImageSource* CreateDynamic(const zuImageProperties* properties) {
  // No picture is set here. The edge mode and the signature are what the properties contribute, so
  // slots whose properties write the same text end up with one dynamic texture between them.
  zuDynamicTexture* source = new zuDynamicTexture;
  source->edgeMode = properties->GetEdgeMode();
  source->signature = const_cast<zuImageProperties*>(properties)->Signature();
  return source;
}

// The key (any case) takes the next token on its line as its text; false for another key.
bool ParseTextKey(const kyToken& token, const char* key, kyLexer& lexer, zuPropertyValue<kyStr>& value) {
  if (kyStr::CompareNoCase(token.c_str(), key) != 0) {
    return false;
  }
  kyToken text;
  // Reading stops at the end of the line, so a key without a value does not swallow the key on the
  // next line.
  lexer.ReadTokenOnLine(&text);
  value.Set(text);
  return true;
}

// Reads one value of the property table by its type; false when the key is not in the table.
bool ParseTableValue(zuUtility::zuEditable& object, const kyToken& token, kyLexer& lexer) {
  zuPropertyEntry* e = object.GetPropertyTable().Find(token.c_str());
  // clampToEdge has its own reader in ParseBaseKey and its own line in Save, so the generic table
  // code leaves it out here and in SaveTable.
  if (!e || e->name == "clamptoedge") {
    return false;
  }
  float m[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  switch (e->type) {
    case zuProperties::PT_INT: static_cast<zuPropertyValue<int>*>(e->value)->Set(lexer.ParseInt()); break;
    case zuProperties::PT_FLOAT: static_cast<zuPropertyValue<float>*>(e->value)->Set(lexer.ParseFloat()); break;
    case zuProperties::PT_BOOL: static_cast<zuPropertyValue<bool>*>(e->value)->Set(lexer.ParseBool()); break;
    case zuProperties::PT_STRING: {
      kyToken value;
      lexer.ReadTokenOnLine(&value);
      static_cast<zuPropertyValue<kyStr>*>(e->value)->Set(value);
      break;
    }
    case zuProperties::PT_VEC2:
      // A vector that fails to parse keeps its old value, yet the key still counts as known.
      // LoadBlock's HadError check then ends the load if the lexer has recorded an error.
      if (lexer.Parse1DMatrix(2, m)) static_cast<zuPropertyValue<kyVec2>*>(e->value)->Set(kyVec2(m[0], m[1]));
      break;
    case zuProperties::PT_VEC3:
      if (lexer.Parse1DMatrix(3, m)) static_cast<zuPropertyValue<kyVec3>*>(e->value)->Set(kyVec3(m[0], m[1], m[2]));
      break;
    // SaveTable skips the same types, so a property of another type is neither written nor
    // accepted.
    default: return false;
  }
  return true;
}

}  // namespace

// Called by the CreateImageSource methods just before CreateType, so the types exist by the first
// request whatever the start-up order. The static flag makes later calls cheap.
void RegisterImageSourceTypes() {
  static bool registered = false;
  if (registered) {
    return;
  }
  registered = true;
  zuImageSourceManager& m = zuImageSourceManager::GetInstance();
  // The names must be the class names of the properties, because CreateType is asked with
  // GetClassname(). Case does not matter, as the manager lower-cases both. The name also decides
  // which class the creator casts to, so name and creator have to be changed together.
  m.RegisterType("zuTextureTGA_Properties", MatchSignature, CreateTGA, DestroySource);
  m.RegisterType("zuImage_Generator_Rocky_Properties", MatchSignature, CreateGenerator<zuImage_Generator_Rocky>,
                 DestroySource);
  m.RegisterType("zuImage_Generator_RawNoise_Properties", MatchSignature,
                 CreateGenerator<zuImage_Generator_RawNoise>, DestroySource);
  m.RegisterType("zuImage_Generator_Marble_Properties", MatchSignature, CreateGenerator<zuImage_Generator_Marble>,
                 DestroySource);
  m.RegisterType("zuDynamicTexture_Properties", MatchSignature, CreateDynamic, DestroySource);
  m.RegisterType("zuGeometryBased_Properties", MatchSignature, CreateGeometryBased, DestroySource);
}

// Only the first character counts, and whatever falls outside 0 to 2 gives the default. "2" gives
// 2, "7" gives 7 and so 0, "x" gives 72 and so 0, and an empty string gives 0.
int zuImageProperties::GetEdgeMode() const {
  const kyStr& digit = clampToEdge.Get();
  const int mode = digit.Length() > 0 ? digit[0] - '0' : 0;
  return mode >= 0 && mode <= 2 ? mode : 0;
}

bool zuImageProperties::ParseBaseKey(const kyToken& token, kyLexer& lexer) {
  return ParseTextKey(token, "clampToEdge", lexer, clampToEdge);
}

bool zuImageProperties::ParseKey(const kyToken& token, kyLexer& lexer) { return ParseTableValue(*this, token, lexer); }

// The loading flag keeps the change callbacks from rebinding the owner after each value, which
// would create sources from half-read properties. The caller creates the source once the block is
// complete, as zuImage::Load does.
bool zuImageProperties::Load(kyLexer& lexer) {
  if (!lexer.ExpectTokenString("{")) {
    return false;
  }
  loading = true;
  const bool result = LoadBlock(lexer);
  loading = false;
  return result;
}

// Reads keys up to the closing brace; Load has already taken the opening one. Values read before a
// failure stay set, so after a false result the properties may be partly changed.
bool zuImageProperties::LoadBlock(kyLexer& lexer) {
  // Clears the flag on every way out, including the error returns. If it stayed set, later edits
  // would no longer rebind the image.
  struct loadingGuard_t {
    bool& flag;
    ~loadingGuard_t() { flag = false; }
  } guard{loading};
  bool result = true;
  kyToken token;
  while (true) {
    if (!lexer.ReadToken(&token)) {
      lexer.Error("%s::Load : EOF without closing brace", GetClassname());
      return false;
    }
    if (token == "}") {
      return result;
    }
    // The base key is tried first, so a derived ParseKey need not know clampToEdge. A key that
    // neither takes ends the load.
    if (!ParseBaseKey(token, lexer) && !ParseKey(token, lexer)) {
      lexer.Error("%s::Load : Unknown keyword '%s'", GetClassname(), token.c_str());
      return false;
    }
    // ParseInt, ParseFloat and ParseBool hand back just a value, so bad input has to be looked for
    // in the lexer after each key.
    if (lexer.HadError()) {
      return false;
    }
  }
}

// The output serves two readers: LoadBlock, and Signature, which compares it as text. A value that
// affects the source but is not written here would let differing properties share one source.
bool zuImageProperties::Save(kyFile* file) {
  WriteLine(file, kyStr::FormatTemp("clampToEdge \"%s\"\n", clampToEdge.Get().c_str()));
  SaveTable(file);
  return true;
}

void zuImageProperties::SaveTable(kyFile* file) {
  for (int i = 0; i < GetPropertyTable().Num(); i++) {
    const zuPropertyEntry& e = GetPropertyTable()[i];
    if (e.name == "clamptoedge") {
      continue;
    }
    kyStr line;
    switch (e.type) {
      case zuProperties::PT_INT:
        line.Format("%s %d\n", e.name.c_str(), static_cast<zuPropertyValue<int>*>(e.value)->Get());
        break;
      case zuProperties::PT_FLOAT:
        // Six decimals are written, so 0.1234561 and 0.1234564 both become 0.123456 and also give
        // equal signatures.
        line.Format("%s %f\n", e.name.c_str(), static_cast<zuPropertyValue<float>*>(e.value)->Get());
        break;
      case zuProperties::PT_BOOL:
        line.Format("%s %i\n", e.name.c_str(), static_cast<zuPropertyValue<bool>*>(e.value)->Get() ? 1 : 0);
        break;
      case zuProperties::PT_STRING:
        // The quotes keep a value with spaces together as one token when it is read back.
        line.Format("%s \"%s\"\n", e.name.c_str(), static_cast<zuPropertyValue<kyStr>*>(e.value)->Get().c_str());
        break;
      case zuProperties::PT_VEC2:
        line.Format("%s ( %s )\n", e.name.c_str(), static_cast<zuPropertyValue<kyVec2>*>(e.value)->Get().ToString(6));
        break;
      case zuProperties::PT_VEC3:
        line.Format("%s ( %s )\n", e.name.c_str(), static_cast<zuPropertyValue<kyVec3>*>(e.value)->Get().ToString(6));
        break;
      // Leaves the switch and the loop step together, so no empty line is written for a type that
      // has no text form.
      default: continue;
    }
    WriteLine(file, line.c_str());
  }
}

// Saves the properties into memory and puts the class name in front, so two classes with equal
// values still differ. A texture with edge digit 0 and file rock.tga gives
// zuTextureTGA_Properties, then clampToEdge "0", then name "rock.tga", each on its own line.
kyStr zuImageProperties::Signature() {
  kyFile_Memory file("signature");
  Save(&file);
  // The text writer is shared and handles indentation per file. This file lives on the stack, so
  // the writer has to let go of it before the function returns.
  zuTextUtilities::GetInstance()->ForgetFile(&file);
  kyStr text;
  text.Format("%s\n", GetClassname());
  const int length = file.Length();
  const char* data = file.GetDataPtr();
  // Copies by length, so the data needs no terminating zero.
  for (int i = 0; i < length; i++) {
    text += data[i];
  }
  return text;
}

// The new source is created before SetSource releases the old one. If the values still match the
// current source, its count goes from 1 to 2 and back to 1, and it is not destroyed and rebuilt.
// Without an owner nothing is bound.
void zuImageProperties::Rebind() {
  if (owner) {
    owner->SetSource(CreateImageSource());
  }
}

// GetClassname() gives the class of the actual object, so this one body serves the rocky,
// raw-noise and marble properties.
zuImageSource* zuImage_Generator_Properties::CreateImageSource() {
  RegisterImageSourceTypes();
  return zuImageSourceManager::GetInstance().CreateType(GetClassname(), this);
}

// In a block the key is "name", although the property table calls the value "fileName". Save
// writes "name" too, and the two must stay alike or saved files no longer load.
bool zuTextureTGA_Properties::ParseKey(const kyToken& token, kyLexer& lexer) {
  return ParseTextKey(token, "name", lexer, fileName);
}

bool zuTextureTGA_Properties::Save(kyFile* file) {
  WriteLine(file, kyStr::FormatTemp("clampToEdge \"%s\"\n", clampToEdge.Get().c_str()));
  WriteLine(file, kyStr::FormatTemp("name \"%s\"\n", fileName.Get().c_str()));
  return true;
}

void zuTextureTGA_Properties::Reset() {
  zuImageProperties::Reset();
  // CreateImageSource treats this text, in any case, like an empty name: the slot gets no source.
  fileName.Set("<none>");
}

zuImageSource* zuTextureTGA_Properties::CreateImageSource() {
  const kyStr& name = fileName.Get();
  if (name.Length() == 0 || kyStr::CompareNoCase(name.c_str(), "<none>") == 0) {
    return nullptr;
  }
  RegisterImageSourceTypes();
  zuImageSource* source = zuImageSourceManager::GetInstance().CreateType(GetClassname(), this);
  if (source) {
    // Runs for a shared instance as well as a new one, so a slot that joins an existing source
    // also has the file's header brought up to date.
    source->Prepare();
  }
  return source;
}

bool zuGeometryBased_Properties::ParseKey(const kyToken& token, kyLexer& lexer) {
  const char* key = token.c_str();
  if (kyStr::CompareNoCase(key, "resolution") == 0) {
    resolution.Set(lexer.ParseInt());
    const int maxSize = zuSurfaceTreeManager::GetInstance().GetMaxImageSize();
    // Clamped after Set, so a stored value from a file lies between 1 and the maximum. With a
    // maximum of 8192, 10000 becomes 8192 and -5 becomes 1, each with a warning and without
    // failing the load.
    if (resolution.Get() > maxSize) {
      lexer.Warning("zuGeometryBased_Properties::ParseKey : resolution > GL_MAX_TEXTURE_SIZE, clamping");
      resolution.Set(maxSize);
    } else if (resolution.Get() < 1) {
      // A mask of no pixels would reach the allocation, the read-back and the resampling.
      lexer.Warning("zuGeometryBased_Properties::ParseKey : resolution < 1, clamping");
      resolution.Set(1);
    }
    return true;
  }
  const struct {
    const char* name;
    limit_t& limit;
  } limits[] = {{"minAltitude", minAltitude}, {"maxAltitude", maxAltitude}, {"minSlope", minSlope}, {"maxSlope", maxSlope}};
  // Names are compared whole, so "minSlopeEnabled" does not match "minSlope" and reaches the
  // second test. The line "minSlope 10 5" sets value 10 and fuzziness 5, and "minSlopeEnabled 1"
  // turns the limit on.
  for (const auto& l : limits) {
    if (kyStr::CompareNoCase(key, l.name) == 0) {
      l.limit.value.Set(lexer.ParseFloat());
      l.limit.fuzziness.Set(lexer.ParseFloat());
      return true;
    }
    if (kyStr::CompareNoCase(key, kyStr::FormatTemp("%sEnabled", l.name)) == 0) {
      l.limit.enabled.Set(lexer.ParseBool());
      return true;
    }
  }
  return false;
}

// Writes the keys that ParseKey reads, with value before fuzziness. The order of the lines is
// fixed because the text is also the signature.
bool zuGeometryBased_Properties::Save(kyFile* file) {
  WriteLine(file, kyStr::FormatTemp("clampToEdge \"%s\"\n", clampToEdge.Get().c_str()));
  WriteLine(file, kyStr::FormatTemp("resolution %d\n", resolution.Get()));
  const struct {
    const char* name;
    const limit_t& limit;
  } limits[] = {{"minAltitude", minAltitude}, {"maxAltitude", maxAltitude}, {"minSlope", minSlope}, {"maxSlope", maxSlope}};
  for (const auto& l : limits) {
    WriteLine(file, kyStr::FormatTemp("%s %f %f\n", l.name, l.limit.value.Get(), l.limit.fuzziness.Get()));
  }
  for (const auto& l : limits) {
    WriteLine(file, kyStr::FormatTemp("%sEnabled %i\n", l.name, l.limit.enabled.Get() ? 1 : 0));
  }
  return true;
}

// Also run by the constructor. On a slot in use, the Set calls can reach Rebind through the change
// callbacks, since the loading flag is not raised here.
void zuGeometryBased_Properties::Reset() {
  zuImageProperties::Reset();
  resolution.Set(256);
  for (limit_t* l : {&minAltitude, &maxAltitude, &minSlope, &maxSlope}) {
    l->enabled.Set(false);
    l->value.Set(0.0f);
    l->fuzziness.Set(0.0f);
  }
}

zuImageSource* zuGeometryBased_Properties::CreateImageSource() {
  RegisterImageSourceTypes();
  return zuImageSourceManager::GetInstance().CreateType(GetClassname(), this);
}

zuImageSource* zuDynamicTexture_Properties::CreateImageSource() {
  RegisterImageSourceTypes();
  return zuImageSourceManager::GetInstance().CreateType(GetClassname(), this);
}

// Always fails, so a generator never has a current page from here. The flag is shared by the
// generator classes: one warning appears per run, naming the class that asked first.
bool zuImage_Generator::PageInRect(int, int, int, int, int, int) {
  static bool warned = false;
  if (!warned) {
    warned = true;
    kyLib::Warning("%s::PageIn : the generator has no pixels to page in", GetClassname());
  }
  return false;
}

// The window is dropped and zeros are passed, because PageInRect ignores the rectangle anyway.
bool zuImage_Generator::PageInWindow(const float[4], int repeat, int tag) { return PageInRect(0, 0, 0, 0, repeat, tag); }

// Takes over the caller's reference and adds none of its own; CreateType returns a source with one
// reference already counted for the caller. Passing the source already held therefore needs an
// extra reference, or the Release here could destroy it before it is stored.
void zuImage::SetSource(zuImageSource* newSource) {
  if (source) {
    source->Release();
  }
  source = newSource;
}

void zuImage::Release() {
  if (--refCount <= 0) {
    delete this;
  }
}

bool zuImage::Load(kyLexer& lexer) {
  if (!lexer.ExpectTokenString("image")) {
    return false;
  }
  kyToken className;
  if (!lexer.ExpectAnyToken(&className)) {
    return false;
  }
  // The change callback, OnSourceTypeChanged, builds the properties object for this class name.
  // That is why properties is tested after this line and not before; it is null when the name
  // gives no image-properties class.
  imageSourceType.Set(className);
  if (!properties) {
    return false;
  }
  if (!properties->Load(lexer)) {
    return false;
  }
  // The values were read with rebinding held back, so this is where the slot gets its source. It
  // may be null, for example for a texture without a file name, and the load still succeeds.
  SetSource(properties->CreateImageSource());
  return true;
}

bool zuImage::Save(kyFile* file) {
  if (!properties) {
    return false;
  }
  zuTextUtilities* writer = zuTextUtilities::GetInstance();
  // Writes the class name that Load hands to imageSourceType. Indent and Unindent must stay
  // paired, as the same writer goes on with the rest of the file.
  writer->Write(file, kyStr::FormatTemp("image %s {\n", properties->GetClassname()), false);
  writer->Indent(file);
  properties->Save(file);
  writer->Unindent(file);
  writer->Write(file, "}\n", true);
  return true;
}

zuImage::~zuImage() {
  SetSource(nullptr);
  delete properties;
}

// Replaces the properties and leaves the slot without a source. Load creates one after reading the
// block; otherwise the next property change does so through Rebind. Values of the old properties
// are not carried over.
void zuImage::OnSourceTypeChanged(const kyStr&, const kyStr& newValue) {
  SetSource(nullptr);
  delete properties;
  properties = nullptr;
  if (newValue.Length() == 0) {
    return;
  }
  zuClass* object = zuUtility::CreateClassByName(newValue.c_str());
  // The name comes from a file or the editor and may belong to an unrelated class, so the type is
  // checked before the downcast. A null object passes through and leaves properties null.
  if (object && !object->IsType(zuImageProperties::Type)) {
    kyLib::Warning("Could not create class of type '%s'", newValue.c_str());
    delete object;
    object = nullptr;
  }
  properties = static_cast<zuImageProperties*>(object);
  if (properties) {
    // Set after construction, so values the constructors set do not reach Rebind with an owner.
    properties->owner = this;
  }
}

}  // namespace zuSurfaceTree
