// Font registration, face files, FreeType's cache manager and the per-thread drawing state.
#include "renderer/gui/FontManagerLocal.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H

#include <cmath>
#include <memory>

#include "corelib/Lib.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"
#include "framework/commands/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/filesystem/SafePath.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"

// Turns a font name into a numbered handle by reading its description, then its face file, and
// letting FreeType's cache manager open the face on demand through RequestFace. Init must succeed
// before RegisterFont hands out handles; SetFont then picks a record for the calling thread, and
// the size setters after it scale by that record. Records and face files are both counted by
// reference, and a face must leave the cache manager before its file's bytes are freed. Requests
// to reload or clear only raise flags, which ReloadFonts acts on later. Registering, freeing and
// measuring height take the lock, while the plain state setters do not.
zuFontManagerLocal fontManagerLocal;
zuFontManager* fontManager = &fontManagerLocal;

namespace {

// The glyph material without a declaration manager: a named material with no stages, which draws
// nothing. Made on first need, kept to the end.
class kyBuiltinGlyphMaterial : public kyMaterial {
public:
  // The record member owns the declaration that base points to, so both live as long as the
  // material.
  kyBuiltinGlyphMaterial() : record(Decl_NewStandaloneRecord("_glyphCache")) { base = record.get(); }
  std::unique_ptr<kyDeclBase> record;
};
const kyMaterial* BuiltinGlyphMaterial() {
  static kyBuiltinGlyphMaterial material;
  return &material;
}

// The face id is the fontRecord_t pointer itself, so a record must stay at one address while the
// cache manager knows it. The request data is the manager passed to FTC_Manager_New.
FT_Error FaceRequester(FTC_FaceID faceId, FT_Library, FT_Pointer requestData, FT_Face* face) {
  auto* manager = static_cast<zuFontManagerLocal*>(requestData);
  return manager->RequestFace(static_cast<fontRecord_t*>(faceId), face);
}

// Raises a flag only; the glyphs go at the next ReloadFonts, so typing the command cannot pull
// texels from under text being drawn.
void ClearGlyphCache_f(const kyCmdArgs&) { fontManagerLocal.RequestClearGlyphCache(); }

const char* Language() {
  const char* lang = kyLib::cvarSystem ? kyLib::cvarSystem->GetCVarString("sys_lang") : "";
  return lang && lang[0] ? lang : "english";
}

}  // namespace

// Called back by FreeType whenever the face is not among those it holds open, so it can run many
// times for one record. Returns 0 or a FreeType error code; on success the cache manager owns the
// face and closes it.
int zuFontManagerLocal::RequestFace(fontRecord_t* font, FT_FaceRec_** outFace) {
  if (!font || !font->faceFile) {
    return FT_Err_Invalid_Argument;
  }
  FT_Face face = nullptr;
  // FreeType reads from this memory without copying it, so the face file's data must outlive the
  // face.
  FT_Error error = FT_New_Memory_Face(library, font->faceFile->data, font->faceFile->size, font->faceIndex, &face);
  if (error) {
    return error;
  }
  int chosen = -1;
  // First choice is a full Unicode map, Windows UCS-4 (platform 3, encoding 10) or Unicode
  // platform encoding 4, since a 16-bit map cannot reach characters above 0xFFFF.
  for (int i = face->num_charmaps - 1; i >= 0; i--) {
    const FT_CharMap map = face->charmaps[i];
    if (map->encoding == FT_ENCODING_UNICODE &&
        ((map->platform_id == 3 && map->encoding_id == 10) || (map->platform_id == 0 && map->encoding_id == 4))) {
      chosen = i;
      break;
    }
  }
  // Otherwise the first map tagged Unicode will do. A face with none is closed here, because on an
  // error the cache manager never receives it.
  if (chosen < 0) {
    for (int i = 0; i < face->num_charmaps; i++) {
      if (face->charmaps[i]->encoding == FT_ENCODING_UNICODE) {
        chosen = i;
        break;
      }
    }
  }
  if (chosen < 0) {
    FT_Done_Face(face);
    return FT_Err_Invalid_CharMap_Handle;
  }
  font->charMapIndex = FT_Get_Charmap_Index(face->charmaps[chosen]);
  *outFace = face;
  return 0;
}

// Starts FreeType, the cache manager and its three caches in that order, undoing the earlier steps
// when one fails. A second call after success changes nothing.
bool zuFontManagerLocal::Init() {
  if (initialized) {
    return true;
  }
  for (fontDrawState_t& s : states) {
    s = fontDrawState_t();
  }
  nextSerial = 1;
  if (FT_Init_FreeType(&library)) {
    kyLib::common->Warning("Failed to initialize FreeType");
    library = nullptr;
    return false;
  }
  // At most 4 faces and 16 sizes stay open at once; the zero picks FreeType's default byte limit.
  // With more fonts than that, faces are closed and later reopened through FaceRequester.
  if (FTC_Manager_New(library, 4, 16, 0, FaceRequester, this, &cacheManager)) {
    kyLib::common->Warning("Failed to initialize cache manager");
    FT_Done_FreeType(library);
    library = nullptr;
    return false;
  }
  const char* failure = nullptr;
  if (FTC_ImageCache_New(cacheManager, &imageCache)) {
    failure = "Failed to initialize glyph image cache";
  } else if (FTC_SBitCache_New(cacheManager, &sbitCache)) {
    failure = "Failed to initialize small bitmaps cache";
  } else if (FTC_CMapCache_New(cacheManager, &cmapCache)) {
    failure = "Failed to initialize charmap cache";
  }
  if (failure) {
    kyLib::common->Warning("%s", failure);
    // Ending the manager also destroys the caches already registered with it, and it must end
    // before the library it uses.
    FTC_Manager_Done(cacheManager);
    FT_Done_FreeType(library);
    cacheManager = nullptr;
    library = nullptr;
    return false;
  }
  glyphCache.Clear();
  // The image first, so the glyph material's stage finds it.
  glyphCache.MakeImage();
  const kyMaterial* material = R_FindMaterial("_glyphCache", true);
  // The fallback keeps the material pointer non-null when the lookup finds nothing.
  glyphCache.material = material ? material : BuiltinGlyphMaterial();
  if (cmdSystem) {
    cmdSystem->AddCommand("clearGlyphCache", ClearGlyphCache_f, CMDF_RENDERER, "clears the glyph cache", nullptr);
  }
  initialized = true;
  return true;
}

// Fonts go first, since DestroyFont still needs the cache manager, then the manager, then the
// library. Fonts still registered are reported and destroyed whatever their count.
void zuFontManagerLocal::Shutdown() {
  if (!initialized) {
    return;
  }
  if (cmdSystem) {
    cmdSystem->RemoveCommand("clearGlyphCache");
  }
  for (int i = 0; i < fonts.Num(); i++) {
    if (fonts[i]) {
      kyLib::common->Warning("Leaking font %s (%d references left)", fonts[i]->name.c_str(), fonts[i]->refCount);
      DestroyFont(i);
    }
  }
  fonts.Clear();
  glyphCache.Clear();
  ForgetLayouts();
  FTC_Manager_Done(cacheManager);
  FT_Done_FreeType(library);
  cacheManager = nullptr;
  imageCache = nullptr;
  sbitCache = nullptr;
  cmapCache = nullptr;
  library = nullptr;
  for (fontDrawState_t& s : states) {
    s = fontDrawState_t();
  }
  initialized = false;
}

zuFontStateSaver::zuFontStateSaver(fontDrawState_t& s)
    : state(s), handle(s.fontHandle), font(s.font), pixelSize(s.pixelSize) {}

// Restores the handle, record and pixel size together, as the handle and record must name the same
// font. Scale, colour and kerning are not saved.
zuFontStateSaver::~zuFontStateSaver() {
  state.fontHandle = handle;
  state.font = font;
  state.pixelSize = pixelSize;
}

// Two states exist, and a nonzero renderSideMarker selects the second, so each side can set fonts
// and sizes without disturbing the other.
fontDrawState_t& zuFontManagerLocal::State() { return states[renderSideMarker != 0 ? 1 : 0]; }

// Splits the handle into slot and serial: 83 is slot 3 (83 & 15) with serial 5 (83 >> 4). If slot
// 3 now holds serial 6, the old handle yields null instead of the newer font.
fontRecord_t* zuFontManagerLocal::FontForHandle(int handle) const {
  if (handle < 0) {
    return nullptr;
  }
  const int slot = handle & 15;
  if (slot >= fonts.Num() || !fonts[slot] || fonts[slot]->serial != (handle >> 4)) {
    return nullptr;
  }
  return fonts[slot];
}

// Fonts naming the same face file, ignoring case, share one copy. Each successful call adds a
// reference that ReleaseFaceFile must give back.
fontFaceFile_t* zuFontManagerLocal::FindOrReadFaceFile(const char* fileName) {
  for (fontFaceFile_t* f : faceFiles) {
    if (f->fileName.CompareNoCase(fileName) == 0) {
      f->refCount++;
      return f;
    }
  }
  if (!IsSafeRelativePath(fileName) || !kyLib::fileSystem) {
    kyLib::common->Warning("zuFontManagerLocal::LoadFontFaceFile : bad face file name '%s'", fileName);
    return nullptr;
  }
  // With a null buffer the call gives just the length, so an oversized file is refused before its
  // contents are loaded.
  const int length = kyLib::fileSystem->ReadFile(fileName, nullptr);
  if (length <= 0) {
    kyLib::common->Warning("Couldn't load font face: %s", fileName);
    return nullptr;
  }
  if (length > MAX_FACE_FILE_SIZE) {
    kyLib::common->Warning("zuFontManagerLocal::LoadFontFaceFile : face file '%s' is %d bytes, more than %d",
                           fileName, length, MAX_FACE_FILE_SIZE);
    return nullptr;
  }
  void* data = nullptr;
  const int read = kyLib::fileSystem->ReadFile(fileName, &data);
  if (read <= 0 || !data || read > MAX_FACE_FILE_SIZE) {
    if (data) kyLib::fileSystem->FreeFile(data);
    return nullptr;
  }
  auto* f = new fontFaceFile_t;
  f->fileName = fileName;
  f->data = static_cast<uint8_t*>(data);
  f->size = read;
  f->refCount = 1;
  faceFiles.Append(f);
  return f;
}

// Accepts null, so callers need not check whether a face was ever loaded.
void zuFontManagerLocal::ReleaseFaceFile(fontFaceFile_t* file) {
  if (!file || --file->refCount > 0) {
    return;
  }
  faceFiles.Remove(file);
  if (kyLib::fileSystem) {
    kyLib::fileSystem->FreeFile(file->data);
  }
  delete file;
}

// Reads "file", "faceIndex" and "scale" pairs in any order. On failure the record may already hold
// a face file, which stays the caller's to release.
bool zuFontManagerLocal::LoadFontFaceFile(fontRecord_t* font) {
  const char* lang = Language();
  // Both the name and the language become part of the path, so each has to pass the check by
  // itself.
  if (!IsSafeRelativePath(font->name.c_str()) || !IsSafeRelativePath(lang) || !kyLib::fileSystem) {
    return false;
  }
  kyStr path;
  path.Format("localization/%s/fonts/%s.font", lang, font->name.c_str());
  const int length = kyLib::fileSystem->ReadFile(path.c_str(), nullptr);
  if (length <= 0) {
    kyLib::common->Warning("Couldn't load font: %s", path.c_str());
    return false;
  }
  if (length > MAX_FONT_FILE_SIZE) {
    kyLib::common->Warning("zuFontManagerLocal::LoadFontFaceFile : '%s' is larger than %d bytes", path.c_str(),
                           MAX_FONT_FILE_SIZE);
    return false;
  }
  void* buffer = nullptr;
  const int read = kyLib::fileSystem->ReadFile(path.c_str(), &buffer);
  if (read <= 0 || !buffer) {
    return false;
  }
  // Soft errors: a broken description is a warning and a refused font, never an error that would
  // end the start-up that registers it.
  kyLexer lexer(static_cast<const char*>(buffer), read, path.c_str(), DECL_LEXER_FLAGS | LEXER_SOFT_ERRORS);
  bool ok = true;
  kyToken token;
  while (lexer.ReadToken(&token)) {
    if (token.CompareNoCase("file") == 0) {
      kyToken value;
      if (!lexer.ReadTokenOnLine(&value)) {
        ok = false;
        break;
      }
      // A repeated "file" replaces the earlier one, whose reference must be dropped first.
      ReleaseFaceFile(font->faceFile);
      font->faceFile = FindOrReadFaceFile(value.c_str());
      if (!font->faceFile) {
        ok = false;
        break;
      }
    } else if (token.CompareNoCase("faceIndex") == 0) {
      font->faceIndex = lexer.ParseInt();
      // FreeType reads a negative index as a query, never as a face.
      if (font->faceIndex < 0) {
        lexer.Warning("zuFontManagerLocal::LoadFontFaceFile : bad face index %d", font->faceIndex);
        ok = false;
        break;
      }
    } else if (token.CompareNoCase("scale") == 0) {
      font->scale = lexer.ParseFloat();
      // Written as a negated range so that a NaN, which fails every comparison, is refused too.
      if (!(font->scale > 0.0f && font->scale < 64.0f)) {
        lexer.Warning("zuFontManagerLocal::LoadFontFaceFile : bad scale %g", font->scale);
        ok = false;
        break;
      }
    } else {
      lexer.Warning("zuFontManagerLocal::LoadFontFaceFile : Unknown token %s", token.c_str());
      ok = false;
      break;
    }
  }
  // Success takes a description read to its end without lexer errors and a face file; index and
  // scale may keep their defaults.
  ok = ok && !lexer.HadError() && lexer.EndOfFile() && font->faceFile != nullptr;
  kyLib::fileSystem->FreeFile(buffer);
  return ok;
}

// A name already registered, ignoring case, gains a reference and returns the same handle. A new
// one must load and open its face before it takes a slot, so a failure leaves the font list
// unchanged.
int zuFontManagerLocal::RegisterFont(const char* name) {
  if (!initialized || !name) {
    return -1;
  }
  zuScopedLock guard(lock);
  for (int i = 0; i < fonts.Num(); i++) {
    if (fonts[i] && fonts[i]->name.CompareNoCase(name) == 0) {
      fonts[i]->refCount++;
      return i | (fonts[i]->serial << 4);
    }
  }
  auto* font = new fontRecord_t;
  font->name = name;
  auto refuse = [&](bool removeFace) {
    // Once a lookup has been tried the cache manager may know this record, so it must forget it
    // before the bytes and the record go.
    if (removeFace) {
      FTC_Manager_RemoveFaceID(cacheManager, font);
    }
    ReleaseFaceFile(font->faceFile);
    delete font;
    return -1;
  };
  if (!LoadFontFaceFile(font)) {
    return refuse(false);
  }
  FT_Face face = nullptr;
  if (FTC_Manager_LookupFace(cacheManager, font, &face)) {
    return refuse(true);
  }
  int slot = -1;
  // Emptied slots are reused before the list grows; the limit of 16 matches the handle's four slot
  // bits.
  for (int i = 0; i < fonts.Num(); i++) {
    if (!fonts[i]) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    if (fonts.Num() >= MAX_FONTS) {
      return refuse(true);
    }
    slot = fonts.Append(nullptr);
  }
  font->serial = nextSerial;
  // Serials stay positive in the handle's upper bits.
  nextSerial = nextSerial >= 0x7ffffff ? 1 : nextSerial + 1;
  font->refCount = 1;
  fonts[slot] = font;
  return slot | (font->serial << 4);
}

void zuFontManagerLocal::DestroyFont(int slot) {
  fontRecord_t* font = fonts[slot];
  FTC_Manager_RemoveFaceID(cacheManager, font);
  ReleaseFaceFile(font->faceFile);
  // Either thread's state may still point at this record, so both are checked before it is
  // deleted.
  for (fontDrawState_t& s : states) {
    if (s.font == font) {
      s.font = nullptr;
      s.fontHandle = -1;
    }
  }
  delete font;
  fonts[slot] = nullptr;
  // Kept layouts carry the record's address in their keys, so they must not outlive it.
  ForgetLayouts();
}

void zuFontManagerLocal::FreeFont(int handle) {
  if (!initialized) {
    return;
  }
  zuScopedLock guard(lock);
  fontRecord_t* font = FontForHandle(handle);
  if (!font) {
    // A handle freed once too often, or never handed out, must not release another font.
    kyLib::common->DWarning("zuFontManagerLocal::FreeFont: no font behind handle %d", handle);
    return;
  }
  if (--font->refCount <= 0) {
    DestroyFont(handle & 15);
  }
}

void zuFontManagerLocal::SetScale(float x, float y) {
  fontDrawState_t& s = State();
  s.scaleX = x > 0.001f ? x : 0.001f;
  s.scaleY = y;
  // 16.16 fixed point, worked out in double and clamped to the int32 range: 1.5 becomes 98304.
  const double fixed = static_cast<double>(y) * 65536.0;
  s.scaleYFixed = fixed > 2147483647.0 ? 2147483647 : (fixed < -2147483648.0 ? INT32_MIN : static_cast<int32_t>(fixed));
}

// A negative handle, or a slot beyond the list, leaves the current font alone; a stale handle
// within the list clears it.
void zuFontManagerLocal::SetFont(int handle) {
  fontDrawState_t& s = State();
  if (handle < 0 || (handle & 15) >= fonts.Num()) {
    return;
  }
  s.font = FontForHandle(handle);
  s.fontHandle = s.font ? handle : -1;
}

void zuFontManagerLocal::SetFontSizePixels(int pixels) {
  fontDrawState_t& s = State();
  if (!s.font) {
    return;
  }
  // The size is in real pixels, cut to a whole number: 16 at scaleX 1.5 and font scale 1.1 gives
  // 26.4, so 26. It is not recomputed when the scale or font changes later, so set those first.
  const double size = std::trunc(static_cast<double>(pixels) * s.scaleX * s.font->scale);
  s.pixelSize = size < 0.0 ? 0 : (size > 65535.0 ? 65535 : static_cast<int>(size));
}

void zuFontManagerLocal::SetFontSize(int points, int dpi) {
  // Adding 36, half of 72, rounds to the nearest pixel: 10 points at 96 dpi is (960 + 36) / 72 =
  // 13. The 64-bit product cannot overflow.
  SetFontSizePixels(static_cast<int>((static_cast<int64_t>(points) * dpi + 36) / 72));
}

void zuFontManagerLocal::SetColor(const float* colour) {
  fontDrawState_t& s = State();
  for (int i = 0; i < 4; i++) s.colour[i] = colour[i];
}

void zuFontManagerLocal::SetKerning(int pairMode, int trackAmount) {
  fontDrawState_t& s = State();
  s.pairKerning = pairMode;
  s.trackKerning = trackAmount;
}

int zuFontManagerLocal::GetFontHeight(int handle, int pointSize, int dpi) {
  if (!initialized || handle < 0) {
    return -1;
  }
  zuScopedLock guard(lock);
  fontDrawState_t& s = State();
  // Declared after the guard, so the state is put back before the lock is released.
  const zuFontStateSaver saved(s);
  SetFont(handle);
  SetFontSize(pointSize, dpi);
  FT_Size size = s.font ? LookupSize(s) : nullptr;
  // The height is 26.6 fixed point, so 1216 is 19 pixels; at scaleX 1.5 that is 12.67 layout
  // units, rounded up to 13.
  return size ? static_cast<int>(std::ceil(static_cast<float>(size->metrics.height >> 6) / s.scaleX)) : -1;
}

FT_SizeRec_* zuFontManagerLocal::LookupSize(const fontDrawState_t& s) {
  FTC_ScalerRec scaler;
  scaler.face_id = s.font;
  scaler.width = static_cast<FT_UInt>(s.pixelSize);
  scaler.height = static_cast<FT_UInt>(s.pixelSize);
  // Marks width and height as whole pixels, which makes FreeType ignore the two resolutions.
  scaler.pixel = 1;
  scaler.x_res = 0;
  scaler.y_res = 0;
  FT_Size size = nullptr;
  return FTC_Manager_LookupSize(cacheManager, &scaler, &size) == 0 ? size : nullptr;
}

void zuFontManagerLocal::ReloadFonts() {
  if (!initialized) {
    return;
  }
  if (reloadRequested) {
    reloadRequested = false;
    // Records keep their address, serial and count, so handles held elsewhere stay valid while the
    // face behind them changes. The new face opens at its next lookup.
    for (fontRecord_t* font : fonts) {
      if (!font) continue;
      // Closes the old face before its bytes are released below.
      FTC_Manager_RemoveFaceID(cacheManager, font);
      ReleaseFaceFile(font->faceFile);
      font->faceFile = nullptr;
      font->faceIndex = 0;
      font->scale = 1.0f;
      // Another face may map characters differently.
      for (uint32_t& g : font->latinGlyphs) g = fontRecord_t::UNKNOWN_GLYPH;
      if (!LoadFontFaceFile(font)) {
        kyLib::common->FatalError("Failed to reload font %s", font->name.c_str());
      }
    }
    // Drops glyphs drawn from the old faces; the new generation also keeps layouts made with them
    // from matching. This covers a pending clear request as well, hence the else.
    glyphCache.Clear();
  } else if (glyphCache.clearRequested || glyphCache.overflowed) {
    glyphCache.Clear();
  }
}
