// One streamed terrain texture: opening and loading its file, the shared tiles, the per-frame
// window update that follows the view, the commit of ready levels and the render bindings the
// terrain programs read.
#include "renderer/terraintexture/VonoTexture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "corelib/host/CVarSystem.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/commands/CmdSystem.h"
#include "framework/filesystem/SafePath.h"
#include "network/NetworkSystem.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/system/RenderBindings.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/terraintexture/VonoTextureCVars.h"
#include "renderer/terraintexture/VonoTextureTileDecompressor.h"
#include "renderer/terraintexture/VonoTextureTileLoader.h"
#include "renderer/world/MapGeometry.h"

extern kyCVar com_gpuSpec;

namespace {

// A view position far above ordinary ones. With it in lastOrigin, the next UpdateOrigin sees a
// move of more than 4 units on z for a view at ordinary height, so the windows are placed again
// even if the camera stands still.
const kyVec3 farOrigin(0.0f, 0.0f, 262144.0f);

// Null for a position outside the built-in table, which includes the -1 of a name that was not
// found. Both setters below test for null, so writing an unknown binding does nothing.
zuDeclRenderBinding* Binding(int index) {
  if (index < 0 || index >= NUM_BUILTIN_BINDINGS) {
    return nullptr;
  }
  return const_cast<zuDeclRenderBinding*>(static_cast<const zuDeclRenderBinding*>(builtinRenderBindings.bindings[index]));
}

// The name search runs once, on the first call, and its result is kept for the life of the
// program. A result of -1 is kept too, and the setters then ignore it.
int OpacityBinding() {
  static const int index = R_VonoBindingIndex("vonoTextureLevelOpacity_1_5");
  return index;
}
int DetailBinding() {
  static const int index = R_VonoBindingIndex("vonoDetailTexture");
  return index;
}
int DetailMaskBinding() {
  static const int index = R_VonoBindingIndex("vonoDetailTextureMask");
  return index;
}
int DetailParamsBinding() {
  static const int index = R_VonoBindingIndex("vonoDetailTextureParams");
  return index;
}

kyImage* BuiltinImage(const char* name) { return imageManager ? imageManager->GetImage(name) : nullptr; }

void ShowMemoryUsage_f(const kyCmdArgs&) {
  kyVonoTexture* texture = vonoTileLoader.GetTexture();
  if (!texture) {
    return;
  }
  double total = 0.0;
  // Level numLevels - 1 is the coarsest and level 0 the finest, so the list runs from coarse to
  // fine. The sizes are counted in bytes: 3145728 prints as 3.0 MB.
  for (int k = texture->numLevels - 1; k >= 0; k--) {
    const double mb = static_cast<double>(texture->levels[k].memoryUsed) / (1024.0 * 1024.0);
    common->Printf("level %d: %2.1f MB\n", k, mb);
    total += mb;
  }
  common->Printf("total  : %2.1f MB\n", total);
}

// What the streaming has done since start-up, for judging it on a run (and for tests, which see
// only the console): records read, reads of tiles the cache still held (0 when the cache serves
// every tile it holds), tiles and parent tiles decoded, then each level's share of shown slots.
void TestStreamingPerformance_f(const kyCmdArgs&) {
  common->Printf("%d tile records read, %d of tiles the cache held, %d tiles decoded, %d parents decoded\n",
                 vonoTileLoader.RecordsRead(), vonoTileLoader.CachedReads(), vonoTileDecompressor.TilesDecoded(),
                 vonoTileDecompressor.ParentsDecoded());
  kyVonoTexture* texture = vonoTileLoader.GetTexture();
  // Without a current texture the loop starts at -1 and prints no levels; the counters above are
  // still printed, as they belong to the loader and the decompressor.
  for (int k = texture ? texture->numLevels - 1 : -1; k >= 0; k--) {
    common->Printf("level %d: %3d%%\n", k, kyVonoTextureTileLoader::GetLevelUpToDatePercent(k));
  }
}

// The name becomes part of a path: it must stay inside "vonotextures/".
bool IsSafeTextureName(const char* name) { return IsSafeRelativePath(name); }

}  // namespace

int R_VonoBindingIndex(const char* name) {
  for (int i = 0; i < NUM_BUILTIN_BINDINGS; i++) {
    if (std::strcmp(R_BuiltinBindingName(i), name) == 0) {
      return i;
    }
  }
  return -1;
}

void R_SetVonoVectorBinding(int index, const float value[4]) {
  if (zuDeclRenderBinding* b = Binding(index)) {
    std::memcpy(b->currentValue.vector, value, sizeof(float) * 4);
  }
}

void R_SetVonoImageBinding(int index, kyImage* image) {
  if (zuDeclRenderBinding* b = Binding(index)) {
    b->currentValue.texture.image = image;
  }
}

void R_RegisterVonoCommands() {
  if (!cmdSystem) {
    return;
  }
  cmdSystem->AddCommand("vonoTestStreamingPerformance", TestStreamingPerformance_f, CMDF_RENDERER,
                        "Tests streaming performance without seeking.");
  cmdSystem->AddCommand("vonoShowMemoryUsage", ShowMemoryUsage_f, CMDF_RENDERER,
                        "Show memory usage of active vono texture.");
}

kyVonoTexture::kyVonoTexture()
    : format(GL_COMPRESSED_RGB_S3TC_DXT1_EXT), lastOrigin(farOrigin), recordedShaderQuality(r_shaderQuality.GetInteger()) {
  detailImage = BuiltinImage("_gray");
  detailMaskImage = BuiltinImage("_defaultDetailMask");
}

kyVonoTexture::~kyVonoTexture() {
  Unload();
  // An unloaded texture may still be current (a stage drew it): the threads must not keep it.
  DetachThreads();
}

void kyVonoTexture::AttachThreads() {
  vonoTileLoader.SetTexture(this);
  vonoTileDecompressor.SetTexture(this);
}

// Each thread is tested separately, so an unload of this texture does not take another texture
// away from a thread that has already moved on to it.
void kyVonoTexture::DetachThreads() {
  if (vonoTileLoader.GetTexture() == this) {
    vonoTileLoader.SetTexture(nullptr);
  }
  if (vonoTileDecompressor.GetTexture() == this) {
    vonoTileDecompressor.SetTexture(nullptr);
  }
}

// Needs compressionType from the file's tables, so Load copies that first. It must run before
// BuildSharedTiles and InitLevels: compression decides whether there is a staging buffer, and
// format decides the size from ChainBytes.
void kyVonoTexture::SelectFormat() {
  compression = r_useVonoTextureImageCompression.GetBool();
  format = compression ? (compressionType == 1 ? GL_COMPRESSED_RGB_S3TC_DXT1_EXT : GL_COMPRESSED_RGBA_S3TC_DXT5_EXT)
                       : GL_RGBA8;
}

int kyVonoTexture::ChainBytes() const {
  return format == GL_RGBA8 ? VONO_RGBA_CHAIN_BYTES
         : format == GL_COMPRESSED_RGB_S3TC_DXT1_EXT ? VONO_DXT1_CHAIN_BYTES
                                                     : VONO_DXT5_CHAIN_BYTES;
}

// Builds the path from the name with its extension replaced: "salt.tga" gives
// "vonotextures/salt.vono". The search through the file system only serves to find the OS path;
// that handle is closed and the file is opened again directly. The caller owns the returned handle
// and must close it. osPathOut is written once the direct open has been tried, even if it failed,
// and is left alone on the earlier returns.
kyFile* kyVonoTexture::OpenHandle(bool warn, kyStr* osPathOut) {
  if (!fileSystem || !IsSafeTextureName(name.c_str())) {
    if (warn) {
      common->Warning("kyVonoTexture::OpenFile : refusing the texture name '%s'", name.c_str());
    }
    return nullptr;
  }
  kyStr path = "vonotextures/";
  path += name;
  path.StripFileExtension();
  path += ".vono";
  kyStr osPath;
  if (r_vonoStreamFromDVD.GetBool()) {
    osPath = fileSystem->RelativePathToOSPath(path.c_str(), "fs_cdpath");
  } else {
    kyFile* found = fileSystem->OpenFileReadDefault(path.c_str());
    if (!found) {
      return nullptr;
    }
    osPath = found->GetFullPath();
    fileSystem->CloseFile(found);
  }
  kyFile* direct = fileSystem->OpenExplicitFileRead(osPath.c_str());
  if (!direct && warn) {
    common->Warning("kyVonoTexture::OpenFile : failed to open '%s'", osPath.c_str());
  }
  if (osPathOut) {
    *osPathOut = osPath;
  }
  return direct;
}

bool kyVonoTexture::OpenFile() {
  file = OpenHandle(true, &filePath);
  if (!file) {
    return false;
  }
  // When this check fails the handle stays open in file. Both callers, CheckFile and Load, close
  // it and clear the pointer, and a new caller has to do the same.
  if (!VONO_ReadIdentifier(file, filePath.c_str(), version)) {
    return false;
  }
  R_RegisterVonoCommands();
  return true;
}

// A probe: the handle is closed again whether or not the checks passed, and Load later opens the
// file anew by the name stored here.
bool kyVonoTexture::CheckFile(const char* textureName) {
  name = textureName;
  if (networkSystem && networkSystem->IsDedicated()) {
    return true;
  }
  const bool opened = OpenFile();
  if (file) {
    fileSystem->CloseFile(file);
    file = nullptr;
  }
  return opened;
}

// Makes the two tiles that need no file data, in the current upload format. With compression the
// pixels are drawn in staging and encoded from there into the tile. Without it there is no staging
// buffer, so the pixels are drawn in the tile's own buffer and EncodeTile gets the same pointer as
// source and destination; it has to keep working in place.
void kyVonoTexture::BuildSharedTiles() {
  staging = compression ? VONO_AllocBuffer(VONO_RGBA_CHAIN_BYTES) : nullptr;
  const int chain = ChainBytes();
  blankTile = VONO_AllocBuffer(static_cast<size_t>(chain));
  gridTile = VONO_AllocBuffer(static_cast<size_t>(chain));
  uint8_t* source = compression ? staging : blankTile;
  std::memset(source, 0, VONO_TILE_PIXEL_BYTES);
  kyVonoTextureTileDecompressor::EncodeTile(format, source, blankTile);
  source = compression ? staging : gridTile;
  for (int y = 0; y < VONO_TILE_SIZE; y++) {
    for (int x = 0; x < VONO_TILE_SIZE; x++) {
      // A checkerboard with cells of 16 pixels. The exclusive or gives 0 or 16, and 16 * 255 =
      // 4080 keeps its low byte, 240. So at x = 16, y = 0 all four channels, alpha included, are
      // 240, and at x = 16, y = 16 they are 0.
      const uint8_t v = static_cast<uint8_t>(((x & 16) ^ (y & 16)) * 255);
      std::memset(source + (y * VONO_TILE_SIZE + x) * 4, v, 4);
    }
  }
  kyVonoTextureTileDecompressor::EncodeTile(format, source, gridTile);
}

void kyVonoTexture::FreeSharedTiles() {
  VONO_FreeBuffer(staging);
  VONO_FreeBuffer(blankTile);
  VONO_FreeBuffer(gridTile);
  // The pointers are cleared because a rebuild or a later unload comes through here again.
  staging = blankTile = gridTile = nullptr;
}

void kyVonoTexture::InitLevels(bool createImages) {
  for (int k = numLevels - 1; k >= 0; k--) {
    levels[k].Init(this, k, VONO_FirstTile(size, k), VONO_TilesPerSide(size, k), createImages, tables.kinds[k],
                   tables.maxPayload[k]);
  }
  // Level 1 gets buffers for the four finer tiles that are read along with one of its own. They
  // are sized by the largest record of level 0, which the loop sets up last, so this has to follow
  // the loop.
  if (numLevels > 4) {
    levels[1].AllocChildBuffers(levels[0].maxPayload);
  }
}

// Covers all VONO_MAX_LEVELS positions, also those beyond this texture's levels, so nothing of a
// previously shown texture remains in them. UpdateForView replaces a level's mask only once that
// level has content.
void kyVonoTexture::WriteStartBindings() {
  static const float start[4] = {-2.0f, -2.0f, 0.0f, 1.0f};
  for (int i = 0; i < VONO_MAX_LEVELS; i++) {
    R_SetVonoVectorBinding(BB_VONO_MASK_PARAMS + i, start);
    R_SetVonoImageBinding(BB_VONO_TEXTURE_LEVEL + i, BuiltinImage("_white"));
  }
}

void kyVonoTexture::RequestCoarsestLevel() {
  {
    // The lock ends with this block. WaitForPendingTiles takes the same mutex itself, and the
    // threads need it to work off the requests, so waiting with it held would stall.
    zuScopedLock hold(mutex);
    levels[numLevels - 1].UpdateWindow(0.5f, 0.5f, false);
  }
  vonoTileLoader.Wake();
  vonoTileDecompressor.Wake();
  WaitForPendingTiles();
}

void kyVonoTexture::Load() {
  // A reload starts from the empty state, with the threads off the old levels and the old file
  // closed.
  Unload();
  if (networkSystem && networkSystem->IsDedicated()) {
    return;
  }
  if (!OpenFile()) {
    if (file) {
      fileSystem->CloseFile(file);
      file = nullptr;
    }
    return;
  }
  if (!VONO_ReadTables(file, filePath.c_str(), version, VONO_FileLength(file), tables)) {
    fileSystem->CloseFile(file);
    file = nullptr;
    // The reader may have filled part of the tables before it failed, so they go back to their
    // defaults; the texture stays unloaded.
    tables = vonoFileLayout_t{};
    return;
  }
  size = tables.size;
  compressionType = tables.compressionType;
  tilesPerSide = tables.tilesPerSide;
  numLevels = tables.numLevels;
  SelectFormat();
  BuildSharedTiles();
  levels = new kyVonoTextureLevel[numLevels];
  InitLevels(true);
  LoadDetailTextures();
  WriteStartBindings();
  unloaded = false;
  // The threads get the texture only after its file, tables, shared tiles and levels are complete.
  // The request after it then blocks until the coarsest level is uploaded, so there is something
  // to show for the whole terrain before finer tiles arrive.
  AttachThreads();
  RequestCoarsestLevel();
}

void kyVonoTexture::Unload() {
  if (unloaded) {
    return;
  }
  // Comes before the file is closed and the levels are deleted, since the threads read from the
  // one and write into the other.
  DetachThreads();
  if (file) {
    fileSystem->CloseFile(file);
    file = nullptr;
  }
  detailImage = BuiltinImage("_gray");
  detailMaskImage = BuiltinImage("_defaultDetailMask");
  lastFrame = 0;
  renderWorld = nullptr;
  lastOrigin = farOrigin;
  tables = vonoFileLayout_t{};
  FreeSharedTiles();
  delete[] levels;
  levels = nullptr;
  numLevels = 0;
  unloaded = true;
}

// Rebuilds everything that depends on the upload format, keeping the file and its tables. A
// current texture first finishes its pending tiles, then has its images remade and its coarsest
// level requested again. Another texture gets new buffers and levels but no images, and requests
// nothing here.
void kyVonoTexture::ApplyCompressionSetting() {
  if (unloaded) {
    return;
  }
  const bool current = vonoTileLoader.GetTexture() == this;
  if (current) {
    WaitForPendingTiles();
    // The threads stay off this texture while its buffers and levels are rebuilt.
    DetachThreads();
  }
  FreeSharedTiles();
  SelectFormat();
  lastOrigin = farOrigin;
  BuildSharedTiles();
  InitLevels(current);
  if (!current) {
    return;
  }
  WriteStartBindings();
  AttachThreads();
  RequestCoarsestLevel();
}

void kyVonoTexture::SetRenderWorld(const kyRenderWorldMap* world) {
  if (!world) {
    return;
  }
  // Comes before the test for an unchanged placement: another texture may have become current in
  // the meantime, even though this one still has the same world.
  AttachThreads();
  const vonoTextureInfo_t& info = world->vonoTextureInfo;
  // The world's address alone is not enough, as the same object can come to hold another placement
  // grid.
  if (world == renderWorld && info.points == grid && info.numRows == gridHeight && info.numColumns == gridWidth) {
    return;
  }
  renderWorld = world;
  bounds[0] = info.bounds[0].x;
  bounds[1] = info.bounds[0].y;
  bounds[2] = info.bounds[1].x;
  bounds[3] = info.bounds[1].y;
  gridWidth = info.numColumns;
  gridHeight = info.numRows;
  // Borrowed from the world, not copied: the points must stay valid as long as MapToTexture can be
  // called with this grid.
  grid = info.points;
}

void kyVonoTexture::MapToTexture(const kyVec3& origin, float& s, float& t) const {
  const float w = bounds[2] - bounds[0];
  const float h = bounds[3] - bounds[1];
  // Without a usable placement the result is the middle of the texture. The negated comparisons
  // also catch a NaN size, and the divisions below rely on w and h being above zero.
  if (!grid || gridWidth <= 0 || gridHeight <= 0 || !(w > 0.0f) || !(h > 0.0f)) {
    s = t = 0.5f;
    return;
  }
  const float dx = origin.x - bounds[0];
  const float dy = origin.y - bounds[1];
  // A position outside the bounds is mirrored back at the edge. With w = 100, dx = 130 gives 70
  // and dx = -30 gives 30. Further out the mirrored value can leave the range again, dx = 250
  // giving -50, which the clamp below turns into grid position 0.
  const float u = dx > w ? w - (dx - w) : std::fabs(dx);
  const float v = dy > h ? h - (dy - h) : std::fabs(dy);
  float gx = static_cast<float>(gridWidth - 1) * u / w;
  float gy = static_cast<float>(gridHeight - 1) * v / h;
  gx = gx < 0.0f ? 0.0f : gx > gridWidth - 1 ? static_cast<float>(gridWidth - 1) : gx;
  gy = gy < 0.0f ? 0.0f : gy > gridHeight - 1 ? static_cast<float>(gridHeight - 1) : gy;
  const int ix = static_cast<int>(gx);
  const int iy = static_cast<int>(gy);
  const float fx = gx - static_cast<float>(ix);
  const float fy = gy - static_cast<float>(iy);
  // On the last column or row the neighbour is the same point, so the lookup stays inside the
  // grid; a grid one point wide works for the same reason.
  const int ix1 = ix + 1 < gridWidth ? ix + 1 : gridWidth - 1;
  const int iy1 = iy + 1 < gridHeight ? iy + 1 : gridHeight - 1;
  const kyVec2& p00 = grid[iy * gridWidth + ix];
  const kyVec2& p10 = grid[iy * gridWidth + ix1];
  const kyVec2& p01 = grid[iy1 * gridWidth + ix];
  const kyVec2& p11 = grid[iy1 * gridWidth + ix1];
  // Bilinear in both directions, so the mapping is continuous where the view crosses grid lines.
  s = (1.0f - fy) * ((1.0f - fx) * p00.x + fx * p10.x) + fy * ((1.0f - fx) * p01.x + fx * p11.x);
  t = (1.0f - fy) * ((1.0f - fx) * p00.y + fx * p10.y) + fy * ((1.0f - fx) * p01.y + fx * p11.y);
}

void kyVonoTexture::UpdateOrigin(const kyVec3& viewOrigin) {
  // A subview, such as a mirror, has its own view position. Following it would pull the windows
  // away from the main view and back again.
  if (!renderWorld || (rbState.drawnView && rbState.drawnView->subview)) {
    return;
  }
  const int shaderQuality = r_shaderQuality.GetInteger();
  // A move of up to 4 units on every axis is ignored. lastOrigin is not updated then, so slow
  // movement adds up until it passes the limit.
  if (std::fabs(viewOrigin.x - lastOrigin.x) <= 4.0f && std::fabs(viewOrigin.y - lastOrigin.y) <= 4.0f &&
      std::fabs(viewOrigin.z - lastOrigin.z) <= 4.0f && shaderQuality == recordedShaderQuality) {
    return;
  }
  // Tested before lastOrigin is stored, so a move made while updates are skipped is still seen as
  // a move when they are switched on again.
  if (r_skipVonoTexture.GetBool()) {
    return;
  }
  bool queued = false;
  {
    zuScopedLock hold(mutex);
    lastOrigin = viewOrigin;
    float s = 0.0f;
    float t = 0.0f;
    if (grid) {
      MapToTexture(viewOrigin, s, t);
    }
    // A change of shader quality makes all levels but the coarsest take their tiles anew, even
    // with the view at rest. The new quality is recorded after the loop, so this happens once per
    // change.
    const bool force = shaderQuality != recordedShaderQuality;
    for (int k = numLevels - 1; k >= 0; k--) {
      if (levels[k].UpdateWindow(s, t, force && k != numLevels - 1)) {
        queued = true;
      }
    }
    recordedShaderQuality = shaderQuality;
  }
  // The threads are woken after the lock is released, so they do not wake up just to wait for it.
  if (queued) {
    vonoTileLoader.Wake();
    vonoTileDecompressor.Wake();
  }
}

void kyVonoTexture::UpdateForView(const kyVec3& viewOrigin, int time) {
  const int frame = renderSystemLocal.GetFrameCount();
  // Uploads and window moves happen once per frame, however many views are drawn; the bindings
  // below are written on every call. Ready levels are uploaded before the windows move, because a
  // move can queue new requests, and a level with requests is not ready.
  if (lastFrame < frame) {
    for (int k = 0; k < numLevels; k++) {
      bool ready = false;
      {
        zuScopedLock hold(mutex);
        ready = levels[k].dirty && !levels[k].HasRequests();
      }
      if (ready) {
        levels[k].UploadTiles(time);
      }
    }
    UpdateOrigin(viewOrigin);
    lastFrame = frame;
  }
  const int fadeTime = r_vonoFadeTime.GetInteger();
  float opacity[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  for (int i = 0; i < numLevels && i < VONO_MAX_LEVELS; i++) {
    // Binding positions run from coarse to fine, the reverse of the level index: with 6 levels, i
    // = 0 is levels[5] and i = 5 is levels[0]. The scale 1 << i below doubles with each finer
    // level.
    kyVonoTextureLevel& level = levels[numLevels - 1 - i];
    if (level.hasContent) {
      const float mask[4] = {level.maskParams[0], level.maskParams[1], 0.0f, level.maskParams[3]};
      R_SetVonoVectorBinding(BB_VONO_MASK_PARAMS + i, mask);
      const float p = static_cast<float>(1 << i);
      const float params[4] = {p, p, p, p};
      R_SetVonoVectorBinding(BB_VONO_TEXTURE_PARAMS + i, params);
    }
    float f = 1.0f;
    // A fade time of 0 or less shows a level's new window at once.
    if (fadeTime > 0 && level.fadeStart > time - fadeTime) {
      // With a fade time of 500, a level whose fade began at 1000 has opacity 0.2 at time 1100.
      // From 1500 on the test above fails and the opacity stays 1.
      f = static_cast<float>(time - level.fadeStart) / static_cast<float>(fadeTime);
    }
    // The vector has room for positions 1 to 4, stored at i - 1. The coarsest level, position 0,
    // has no entry.
    if (i >= 1 && i <= 4) {
      opacity[i - 1] = f;
    }
    kyImage* shown = r_showVonoTextureLevels.GetBool() ? BuiltinImage(i & 1 ? "_black" : "_white") : level.image;
    R_SetVonoImageBinding(BB_VONO_TEXTURE_LEVEL + i, shown);
  }
  // With few levels, the position after the finest one gets the black image and, where the vector
  // has an entry for it, opacity 0. With 3 levels that is position 3, held in opacity[2]; with 5
  // levels there is no entry and only the image is set.
  if (numLevels <= 5 && !r_vonoUpscale.GetBool()) {
    if (numLevels >= 1 && numLevels <= 4) {
      opacity[numLevels - 1] = 0.0f;
    }
    R_SetVonoImageBinding(BB_VONO_TEXTURE_LEVEL + numLevels, BuiltinImage("_black"));
  }
  R_SetVonoVectorBinding(OpacityBinding(), opacity);
  kyImage* detail = detailImage && !detailImage->defaulted && detailImage->IsLoaded() ? detailImage : BuiltinImage("_gray");
  kyImage* mask = detailMaskImage && !detailMaskImage->defaulted && detailMaskImage->IsLoaded()
                      ? detailMaskImage
                      : BuiltinImage("_defaultDetailMask");
  R_SetVonoImageBinding(DetailBinding(), detail);
  R_SetVonoImageBinding(DetailMaskBinding(), mask);
  // The width falls back to 1, so the division below never divides by zero, even when no image
  // exists at all. That division is in whole numbers: 32768 texels over a detail image 512 wide
  // give 64, and a ratio of 4 makes it 256.
  const int detailWidth = detail && detail->uploadWidth > 0 ? detail->uploadWidth : 1;
  const float params[4] = {static_cast<float>(tilesPerSide * VONO_TILE_SIZE / detailWidth * r_detailRatio.GetInteger()),
                           1.0f, 1.0f, 1.0f};
  R_SetVonoVectorBinding(DetailParamsBinding(), params);
}

void kyVonoTexture::WaitForPendingTiles() {
  // The threads serve only their current texture: a wait on another one makes it current.
  if (!unloaded) {
    AttachThreads();
  }
  flushing.store(true);
  for (;;) {
    bool pending = false;
    for (int k = 0; k < numLevels; k++) {
      bool ready = false;
      bool dirty = false;
      {
        // The state is read under the lock, but the upload runs after it is released. A dirty
        // level that still has requests keeps the loop going; one that is ready is uploaded in
        // this round and does not.
        zuScopedLock hold(mutex);
        dirty = levels[k].dirty;
        ready = dirty && !levels[k].HasRequests();
      }
      if (ready) {
        levels[k].UploadTiles(0);
      } else if (dirty) {
        pending = true;
      }
    }
    if (!pending) {
      break;
    }
    // Without their threads (a tool, a test) the passes run here.
    if (!vonoTileLoader.IsRunning() || !vonoTileDecompressor.IsRunning()) {
      // A missing thread's passes are repeated until one reports no more work. The loader goes
      // first, since the decompressor needs the records it reads. The next round then starts
      // without a sleep and uploads what became ready.
      while (!vonoTileLoader.IsRunning() && vonoTileLoader.RunPass(this)) {
      }
      while (!vonoTileDecompressor.IsRunning() && vonoTileDecompressor.RunPass(this)) {
      }
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    vonoTileLoader.Wake();
    vonoTileDecompressor.Wake();
  }
  flushing.store(false);
}

void kyVonoTexture::ResetLevelFades() {
  for (int k = 0; k < numLevels; k++) {
    // Ends running fades: with a start of 0, UpdateForView shows the level at full opacity as soon
    // as its time has reached the fade time.
    levels[k].fadeStart = 0;
  }
}

void kyVonoTexture::LoadDetailTextures() {
  if (!imageManager) {
    return;
  }
  kyStr base = "vonotextures/";
  base += name;
  base.StripFileExtension();
  imageParms_t parms;
  parms.filter = TF_DEFAULT;
  parms.repeat = TR_REPEAT;
  parms.depth = TD_HIGH_QUALITY;
  parms.cubeFiles = CF_2D;
  parms.mipColour.mode = 1;
  for (int c = 0; c < 4; c++) {
    parms.mipColour.colours[0][c] = 0.5f;
    // The setting is read at the moment of loading, so a changed r_detailFade cannot reach the
    // images before ReloadDetailTextures runs.
    parms.mipColour.colours[1][c] = r_detailFade.GetFloat();
  }
  parms.allowPicmip = false;
  parms.picmip = 0;
  parms.picmipMin = -10;
  parms.anisotropy = -1.0f;
  parms.partialLoad = false;
  parms.minLod = 0.0f;
  parms.maxLod = 1000.0f;
  detailImage = imageManager->ImageFromFile((base + "_detail.tga").c_str(), parms);
  detailMaskImage = imageManager->ImageFromFile((base + "_detailmask.tga").c_str(), parms);
}

void kyVonoTexture::ReloadDetailTextures() {
  if (!unloaded) {
    LoadDetailTextures();
  }
}

int32_t kyVonoTexture::GetFileChecksum(int32_t seed) {
  // Uses a handle of its own, so the position of the streaming handle is not disturbed and the
  // texture need not be loaded.
  kyFile* handle = OpenHandle(false, nullptr);
  if (!handle) {
    return 0;
  }
  const int32_t sum = VONO_FileChecksum(handle, seed);
  fileSystem->CloseFile(handle);
  return sum;
}
