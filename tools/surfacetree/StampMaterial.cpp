// Stamp material and road template declarations.
#include "tools/surfacetree/StampMaterial.h"
#include "tools/surfacetree/DeclText.h"

#include <cstring>
#include <new>

#include "corelib/Lib.h"
#include "corelib/parse/Lexer.h"
#include "renderer/Image.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/Blend.h"
#include "tools/surfacetree/ImageManager.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/SurfaceTreeManager.h"

namespace zuSurfaceTree {

namespace {

// A new image slot reading the rest of an entry; null (the slot released) when it fails.
zuImage* ReadImage(kyLexer& src) {
  // The caller receives the reference and must store or release it; the parsers here pass it on to
  // Replace.
  zuImage* image = new zuImage;
  image->RunPostCreate();
  bool loaded = false;
  try {
    loaded = image->Load(src);
  } catch (...) {
    // A lexer error unwinds the declaration's parse: the slot must not outlive it.
    image->Release();
    // Rethrown so that the parse still ends with the lexer's error; only the unfinished image is
    // dealt with here.
    throw;
  }
  if (!loaded) {
    image->Release();
    return nullptr;
  }
  return image;
}

// Takes over the caller's reference without adding one, and gives back the reference of the image
// that was in the slot. Passing null just empties the slot.
void Replace(zuImage*& slot, zuImage* image) {
  if (slot) {
    slot->Release();
  }
  slot = image;
}

// Null when the blend type is not registered, there is no declaration manager, or the declaration
// found is missing or of another type. The type comparison is what makes the cast valid.
const zuDeclBlend* FindBlend(const char* name) {
  const int type = zuSurfaceTreeManager::GetInstance().GetBlendType();
  kyDecl* decl = type >= 0 && zuToolLib::import.declManager ? zuToolLib::import.declManager->FindType(type, name, true)
                                                             : nullptr;
  return decl && decl->GetType() == type ? static_cast<const zuDeclBlend*>(decl) : nullptr;
}

// Pages a source whole with the cache tag of previews.
bool PageWhole(zuImageSource* source) {
  return source->PageInRect(0, 0, source->GetWidth(), source->GetHeight(), 0, 4);
}

const mipColour_t noMipColour = {};

}  // namespace

// Goes through Parse like any written declaration. Cover and diffuse name the same picture, so
// their sizes agree as GeneratePreviewImages demands; there is no local image.
const char* zuDeclStampMaterial::DefaultDefinition() const {
  return "{\n"
         "\tcover image zuTextureTGA_Properties {\n"
         "\t\tname \"textures/vonogen/white.tga\"\n"
         "\t}\n"
         "\tdiffuse image zuTextureTGA_Properties {\n"
         "\t\tname \"textures/vonogen/white.tga\"\n"
         "\t}\n"
         "}\n";
}

// Parse starts with this and the destructor ends with it. The threshold goes back to its initial
// value so that a new text without that key does not inherit the number of the previous one.
void zuDeclStampMaterial::FreeData() {
  Replace(cover, nullptr);
  Replace(diffuse, nullptr);
  Replace(local, nullptr);
  surfaceType.Clear();
  detailTexture.Clear();
  surfaceTypeThreshold = 0.5f;
}

// Reads keys until the closing brace. A key read again replaces the earlier value, and an unknown
// token is passed over without an error, unlike in a road template stage. On failure the entries
// read so far stay until the next FreeData.
bool zuDeclStampMaterial::Parse(const char* text, int textLength) {
  FreeData();
  kyLexer src(text, textLength, GetFileName(), DECL_LEXER_FLAGS, GetLineNum());
  if (!SkipDeclarationHead(src)) {
    return false;
  }
  kyToken token;
  while (true) {
    if (!src.ReadToken(&token)) {
      src.Warning("Unexpected end of file");
      return false;
    }
    if (token == "}") {
      return true;
    }
    // Stays null unless the token names one of the three pictures, so a single branch below can
    // load and store all of them.
    zuImage** slot = nullptr;
    if (kyStr::CompareNoCase(token.c_str(), "cover") == 0) {
      slot = &cover;
    } else if (kyStr::CompareNoCase(token.c_str(), "diffuse") == 0) {
      slot = &diffuse;
    } else if (kyStr::CompareNoCase(token.c_str(), "local") == 0) {
      slot = &local;
    }
    if (slot) {
      zuImage* image = ReadImage(src);
      if (!image) {
        return false;
      }
      Replace(*slot, image);
    } else if (kyStr::CompareNoCase(token.c_str(), "surfaceType") == 0 ||
               kyStr::CompareNoCase(token.c_str(), "detailTexture") == 0) {
      kyToken name;
      src.ReadTokenOnLine(&name);
      (kyStr::CompareNoCase(token.c_str(), "surfaceType") == 0 ? surfaceType : detailTexture) = name;
    } else if (kyStr::CompareNoCase(token.c_str(), "surfaceTypeThreshold") == 0) {
      surfaceTypeThreshold = src.ParseFloat();
    }
  }
}

int zuDeclStampMaterial::GetDiffuseImageWidth() const {
  if (!diffuse) {
    return 64;
  }
  return diffuse->GetSource() ? diffuse->GetWidth() : -1;
}

// The first image combines the diffuse colour with the cover as alpha; the second shows the local
// picture. Each is judged by its own sources, so a default image in the first does not keep the
// second from being made.
void zuDeclStampMaterial::GeneratePreviewImages(kyImage* p, kyImage* q) const {
  if (p) {
    zuImageSource* c = cover ? cover->GetSource() : nullptr;
    zuImageSource* d = diffuse ? diffuse->GetSource() : nullptr;
    if (!c || !d) {
      p->MakeDefault();
    } else if (c->GetWidth() != d->GetWidth() || c->GetHeight() != d->GetHeight()) {
      kyLib::Warning("%s line %i stamp %s: Cover image size doesn't match (should be %ix%i)", GetFileName(),
                     GetLineNum(), GetName(), d->GetWidth(), d->GetHeight());
      p->MakeDefault();
    } else if (!PageWhole(c) || !PageWhole(d)) {
      p->MakeDefault();
    } else if (!c->GetData() || !d->GetData()) {
      kyLib::Warning("Ran out of memory while paging in images. Check that st_imageCacheSize is large enough.");
      return;
    } else {
      // Both pages are whole pictures of the same size, read now.
      const int w = d->GetWidth(), h = d->GetHeight();
      const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
      zuImageManager& cache = zuImageManager::GetInstance();
      // The buffer goes back to the cache with the same byte count it was requested with, so both
      // calls use the one variable.
      uint8_t* rgba = cache.GetLoadBuffer(bytes);
      // The two pages may store different numbers of channels and need separate strides. With 3
      // diffuse channels and 1 cover channel, pixel 10 reads diffuse bytes 30 to 32 and cover byte
      // 10, and fills output bytes 40 to 43.
      const int dc = d->GetPageChannels(), cc = c->GetPageChannels();
      for (size_t i = 0; i < static_cast<size_t>(w) * static_cast<size_t>(h); i++) {
        const uint8_t* dp = d->GetData() + i * static_cast<size_t>(dc);
        rgba[i * 4 + 0] = dp[0];
        // A one-channel diffuse page fills red only: a value of 200 gives (200, 0, 0), not grey.
        rgba[i * 4 + 1] = dc == 1 ? 0 : dp[1];
        rgba[i * 4 + 2] = dc == 1 ? 0 : dp[2];
        // The first channel of the cover page becomes the alpha, whatever other channels the page
        // has.
        rgba[i * 4 + 3] = c->GetData()[i * static_cast<size_t>(cc)];
      }
      p->GenerateImage(rgba, w, h, 3, false, 2, 4, noMipColour);
      cache.FreeLoadBuffer(bytes, rgba);
    }
  }
  if (q) {
    zuImageSource* l = local ? local->GetSource() : nullptr;
    // Pictures with fewer than three channels are refused before paging, since the copy below
    // takes three bytes from each pixel.
    if (!l || l->GetNumChannels() < 3 || !PageWhole(l) || !l->GetData()) {
      q->MakeDefault();
      return;
    }
    const int w = static_cast<int>(l->GetPageWidth()), h = static_cast<int>(l->GetPageHeight());
    // A four-channel page already has the layout GenerateImage is given here and is passed on
    // without a copy. Otherwise three channels are widened with full alpha: pixel 2 comes from
    // bytes 6 to 8 and goes to bytes 8 to 10, with 255 in byte 11.
    if (l->GetPageChannels() == 4) {
      q->GenerateImage(l->GetData(), w, h, 3, false, 0, 3, noMipColour);
      return;
    }
    const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
    zuImageManager& cache = zuImageManager::GetInstance();
    uint8_t* rgba = cache.GetLoadBuffer(pixels * 4);
    for (size_t i = 0; i < pixels; i++) {
      std::memcpy(rgba + i * 4, l->GetData() + i * 3, 3);
      rgba[i * 4 + 3] = 255;
    }
    q->GenerateImage(rgba, w, h, 3, false, 0, 3, noMipColour);
    cache.FreeLoadBuffer(pixels * 4, rgba);
  }
}

// Gives back the image references only. The blend is a declaration looked up through the
// declaration manager and does not belong to the stage.
zuRoadTemplateStage::~zuRoadTemplateStage() {
  for (zuImage*& image : images) {
    Replace(image, nullptr);
  }
}

// Each pass handles one key and then fetches the next token, so a text that ends before the
// stage's "}" fails instead of yielding half a stage.
bool zuRoadTemplateStage::Parse(kyLexer& src) {
  kyToken token;
  if (!src.ExpectAnyToken(&token)) {
    return false;
  }
  while (true) {
    if (token == "}") {
      // Chosen at the closing brace so that it covers both a stage without a "blend" key and one
      // whose named blend was not found.
      if (!blend) {
        blend = FindBlend("blend");
      }
      return true;
    }
    const char* key = token.c_str();
    // Zero stands for "not an image key", which works because the image constants start at 1. The
    // parser therefore never fills images[0].
    int imageIndex = 0;
    if (kyStr::CompareNoCase(key, "diffuse") == 0) {
      imageIndex = IMAGE_DIFFUSE;
    } else if (kyStr::CompareNoCase(key, "local") == 0) {
      imageIndex = IMAGE_LOCAL;
    } else if (kyStr::CompareNoCase(key, "distribution") == 0) {
      imageIndex = IMAGE_DISTRIBUTION;
    }
    if (imageIndex) {
      zuImage* image = ReadImage(src);
      if (!image) {
        return false;
      }
      Replace(images[imageIndex], image);
    } else if (kyStr::CompareNoCase(key, "offset") == 0) {
      float m[2];
      if (!src.Parse1DMatrix(2, m)) {
        src.Error("zuRoadTemplateStage::Parse : Bad parameter for 'offset' keyword");
        return false;
      }
      // Stored in ascending order whichever way it was written: "offset" with 0.8 and 0.2 becomes
      // (0.2, 0.8).
      offset = m[0] > m[1] ? kyVec2(m[1], m[0]) : kyVec2(m[0], m[1]);
    } else if (kyStr::CompareNoCase(key, "inverseAlpha") == 0) {
      inverseAlpha = true;
    } else if (kyStr::CompareNoCase(key, "blend") == 0) {
      kyToken name;
      src.ReadTokenOnLine(&name);
      blend = FindBlend(name.c_str());
    } else if (kyStr::CompareNoCase(key, "surfaceType") == 0 || kyStr::CompareNoCase(key, "detailTexture") == 0) {
      kyToken name;
      src.ReadTokenOnLine(&name);
      (kyStr::CompareNoCase(key, "surfaceType") == 0 ? surfaceType : detailTexture) = name;
    } else if (kyStr::CompareNoCase(key, "surfaceTypeThreshold") == 0) {
      surfaceTypeThreshold = src.ParseFloat();
    } else if (kyStr::CompareNoCase(key, "texRotation") == 0) {
      texRotation = src.ParseFloat();
    } else if (kyStr::CompareNoCase(key, "uvType") == 0) {
      kyToken name;
      src.ReadTokenOnLine(&name);
      if (kyStr::CompareNoCase(name.c_str(), "following") == 0) {
        uvType = UV_FOLLOWING;
      } else if (kyStr::CompareNoCase(name.c_str(), "tiling") == 0) {
        uvType = UV_TILING;
      } else {
        src.Error("zuRoadTemplateStage::Parse : Unknown uvType '%s'", name.c_str());
        return false;
      }
    } else if (kyStr::CompareNoCase(key, "texScale") == 0) {
      float m[2] = {1.0f, 1.0f};
      src.Parse1DMatrix(2, m);
      if (src.HadError()) {
        src.Error("zuRoadTemplateStage::Parse : Bad parameter for 'texScale' keyword");
        return false;
      }
      texScale = kyVec2(m[0], m[1]);
    } else {
      src.Error("zuRoadTemplateStage::Parse : Unknown keyword '%s'", key);
      return false;
    }
    if (!src.ExpectAnyToken(&token)) {
      return false;
    }
  }
}

// The template owns its stages through plain pointers, so each is deleted before the list is
// emptied.
void zuRoadTemplate::FreeData() {
  for (int i = 0; i < stages.Num(); i++) {
    delete stages[i];
  }
  stages.Clear();
}

// The body is a list of brace blocks, one per stage, kept in the order written. The default
// definition holds none: its first token after the head is the closing brace, and the parse
// succeeds with no stages.
bool zuRoadTemplate::Parse(const char* text, int textLength) {
  FreeData();
  kyLexer src(text, textLength, GetFileName(), DECL_LEXER_FLAGS, GetLineNum());
  if (!SkipDeclarationHead(src)) {
    return false;
  }
  kyToken token;
  while (true) {
    if (!src.ExpectAnyToken(&token)) {
      return false;
    }
    if (token == "}") {
      return true;
    }
    if (token != "{") {
      src.Error("zuRoadTemplate::Parse : Unknown keyword '%s'", token.c_str());
      return false;
    }
    zuRoadTemplateStage* stage = new zuRoadTemplateStage;
    // In the list at once, so an error raised inside its parse frees it with the template.
    stages.Append(stage);
    if (!stage->Parse(src)) {
      // The stage leaves the list before it is deleted; otherwise the next FreeData would delete
      // it again. Stages parsed earlier remain until then.
      stages.RemoveIndex(stages.Num() - 1);
      delete stage;
      return false;
    }
  }
}

}  // namespace zuSurfaceTree
