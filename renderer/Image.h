// Texture images and the image manager: every GL texture of the renderer, found by name, made from
// a file, a generator function or a size and format, uploaded with its mip chain, purged at level
// loads and made again from its source.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/host/FileSystem.h"
#include "corelib/text/Str.h"

class kyImage;
class kyParser;
class kyVonoTexture;
class kyCmdArgs;

enum textureType_t { TT_DISABLED = 0, TT_2D = 1, TT_3D = 2, TT_CUBIC = 3, TT_RECT = 4 };
enum textureFilter_t { TF_LINEAR = 0, TF_NEAREST = 1, TF_LINEAR_NEAREST = 2, TF_DEFAULT = 3 };
enum textureRepeat_t {
  TR_REPEAT = 0,
  TR_CLAMP = 1,
  TR_CLAMP_TO_BORDER = 2,
  TR_CLAMP_TO_ZERO = 3,
  TR_CLAMP_TO_ZERO_ALPHA = 4,
  TR_CLAMP_X = 5,
  TR_CLAMP_Y = 6,
  TR_MIRROR = 7,
  TR_MIRROR_X = 8,
  TR_MIRROR_Y = 9
};
enum textureDepth_t { TD_SPECULAR = 0, TD_DIFFUSE = 1, TD_DEFAULT = 2, TD_BUMP = 3, TD_HIGH_QUALITY = 4 };
// How a cube map's faces are stored: not a cube map, six files with GL face suffixes, six
// camera-oriented files, or one half-sphere picture.
enum cubeFiles_t { CF_2D = 0, CF_NATIVE = 1, CF_CAMERA = 2, CF_HALFSPHERE = 3 };

// Debug recolouring of mip levels: 1 blends the first colour over every level but the first with
// the second colour as per-channel factors, 2 fades the alpha of the deeper levels, 3 the red,
// green, blue colour table.
struct mipColour_t {
  float colours[2][4];
  int32_t mode;
};
static_assert(sizeof(mipColour_t) == 36, "nine words");

// The load parameters of an image reference, passed by value and copied into each image.
struct imageParms_t {
  int32_t filter = TF_DEFAULT;
  int32_t repeat = TR_REPEAT;
  int32_t depth = TD_DEFAULT;
  int32_t cubeFiles = CF_2D;
  mipColour_t mipColour = {};
  bool allowPicmip = true;
  int32_t picmip = 0;
  int32_t picmipMin = -10;
  float anisotropy = -1.0f;  // negative: the global setting
  bool partialLoad = false;  // may show a substitute while a precompressed file loads
  float minLod = 0.0f;
  float maxLod = 1000.0f;
};

// Computes an image's texels on creation and on every reload, through one of its uploads.
class kyImageGeneratorFunctorBase {
public:
  virtual ~kyImageGeneratorFunctorBase() = default;
  virtual void operator()(kyImage* image) = 0;
};

class kyImageGeneratorFunctorGlobal final : public kyImageGeneratorFunctorBase {
public:
  explicit kyImageGeneratorFunctorGlobal(void (*function)(kyImage*)) : function(function) {}
  void operator()(kyImage* image) override { function(image); }

private:
  void (*function)(kyImage*);
};

template <class T>
class kyImageGeneratorFunctor final : public kyImageGeneratorFunctorBase {
public:
  kyImageGeneratorFunctor(T* object, void (T::*member)(kyImage*)) : object(object), member(member) {}
  void operator()(kyImage* image) override { (object->*member)(image); }

private:
  T* object;
  void (T::*member)(kyImage*);
};

class kyImage {
public:
  kyImage();
  virtual ~kyImage() = default;
  kyImage(const kyImage&) = delete;
  kyImage& operator=(const kyImage&) = delete;

  // Binds through the back end's texture-unit state (a substitute stands in while not loaded).
  virtual void Bind();
  // Binds on the current unit with glBindTexture unless the unit's cache already holds this image.
  virtual void BindDirect();
  virtual void BindToUnit(int unit);
  // Deletes the GL texture, or cancels a background read that is still pending.
  virtual void PurgeImage();
  virtual bool IsLoaded() const { return texnum != 0; }
  virtual void FillMipLevel(unsigned char* pixels, int width, int height, int level, const mipColour_t& mip);
  // Uploads RGBA pixels as a 2D texture with a full mip chain; the sides must be powers of two.
  virtual void GenerateImage(const unsigned char* pixels, int width, int height, int filter, bool allowPicmip,
                             int repeat, int depth, const mipColour_t& mip);
  // The same with a requested internal format (0: chosen) and mip count (-1: all levels).
  virtual void R_CreateImage(const unsigned char* pixels, int width, int height, int filter, bool allowPicmip,
                             int repeat, int depth, int requestedFormat, int mipCount);
  virtual void R_Create3DImage(const unsigned char* pixels, int width, int height, int slices, int filter,
                               bool allowPicmip, int repeat, int depth);
  // Six faces in GL order (+X, -X, +Y, -Y, +Z, -Z); the caller keeps them.
  virtual void GenerateCubeImage(const unsigned char* const faces[6], int size, int filter, bool allowPicmip,
                                 int depth);
  virtual void GenerateMipmaps();
  // Regenerates generated and parameter-made images; reloads file images whose source is newer
  // (every one with force).
  virtual void Reload(bool checkPrecompressed, bool force);
  // The 16 x 16 opaque black default picture, marked defaulted.
  virtual void MakeDefault();

  // (Re)creates the texture from wherever it comes from: generator, parameters, cube files, a
  // precompressed file (when allowed) or the image program.
  void LoadFromSource(bool checkPrecompressed);
  // Loads at once what a partially loaded image would otherwise read in the background.
  void LoadNow() { LoadFromSource(true); }
  // Keeps the nearest squared distance a surface showing the image is drawn at in the frame it is
  // used in (lodDistanceSquared), for the level-of-detail choice against image_lodDistance.
  void UpdateLodDistance(float distanceSquared);
  // An empty texture of the size and internal format, for render copies.
  void FromParameters(int width, int height, int internalFormat, int type, int filter, int repeat);
  void SetImageFilterAndRepeat();

  // Precompressed DDS files.
  static void PrecompressedFileName(const char* name, char path[256]);
  bool HasPrecompressedFile();
  bool CheckPrecompressedImage(bool fullLoad);
  // Uploads a whole DDS file in memory; false (and nothing uploaded) when its header lies.
  // Compressed levels may be converted in place.
  bool UploadDDS(unsigned char* data, int length);

  // Copies and read-back.
  void UploadScratch(const unsigned char* pixels, int width, int height);
  void CopyFramebuffer(int x, int y, int width, int height, bool keepLarger);
  void CopyFramebufferCubeFace(int x, int y, int width, int height, int face);
  void CopyDepthBuffer(int x, int y, int width, int height);
  void CopyFromImage(kyImage* source);
  void CopyFromImageCube(kyImage* source);
  // Level 0 as RGBA bytes in a Mem_Alloc buffer the caller frees; 2D and rectangle images only.
  void Download(unsigned char** pixels, int* width, int* height);

  int TextureMemorySize() const;
  void Print(bool csv) const;
  const char* GetName() const { return imgName.c_str(); }

  // The internal format for these pixel buffers at this texture depth.
  int ChooseInternalFormat(const unsigned char* const* buffers, int count, int width, int height, int depth) const;
  // The upload size for a rounded source size under the picmip settings.
  void ApplyPicmip(int& width, int& height) const;

  uint32_t texnum = 0;  // the GL name; 0 while not loaded
  int32_t type = TT_DISABLED;
  int32_t frameUsed = 0;
  float lodDistanceSquared = 0.0f;
  int32_t lodFrame = -1;  // the frame lodDistanceSquared belongs to
  int32_t bindCount = 0;
  kyImage* substitute = nullptr;
  // Background read of a precompressed file (its download record sits at the end: it is large and
  // cold, and the fields a look-up reads stay together).
  bool backgroundLoadInProgress = false;
  kyImage* nextPending = nullptr;
  bool partialImage = false;
  kyStr imgName;
  kyImageGeneratorFunctorBase* generator = nullptr;
  bool fromParameters = false;
  bool allowPicmip = true;
  int32_t picmip = 0;
  int32_t picmipMin = -10;
  float anisotropy = -1.0f;
  int32_t filter = TF_DEFAULT;
  int32_t repeat = TR_REPEAT;
  int32_t depth = TD_DEFAULT;
  int32_t cubeFiles = CF_2D;
  mipColour_t mipColour = {};
  float minLod = 0.0f;
  float maxLod = 1000.0f;
  bool levelLoadReferenced = false;
  bool referencedOutsideLevelLoad = false;
  bool precompressedFile = false;
  bool defaulted = false;
  uint32_t timestamp = 0;
  int32_t classification = 0;
  int32_t roundedWidth = 0, roundedHeight = 0;
  int32_t uploadWidth = 0, uploadHeight = 0, uploadDepth = 0;
  int32_t internalFormat = 0;
  downloadRequest_t download;

private:
  bool GLRunning() const;
  void UploadLevel(const unsigned char* pixels, int width, int height, int level);
  void UploadPalettedNormalMap(int width, int height, const unsigned char* pixels, int level);
  void CheckInternalFormat(unsigned target);
  void UploadChain(unsigned char* scaled, int width, int height, int mipCount, bool colorMipLevels);
  void Upload2D(const unsigned char* pixels, int width, int height, int requestedFormat, int mipCount, bool generate);
  int ResolveRequestedFormat(const unsigned char* pixels, int width, int height, int requested) const;
};

// Bits per texel of a GL internal format; a format outside the known table warns and gives 0.
int R_BitsForInternalFormat(int internalFormat);
// Bytes per 4 x 4 block of a compressed internal format (16 for an unknown one, with a message).
int GetDXTBlockSize(int internalFormat);

// One category of the texture-memory report.
struct imageCategory_t {
  float value = 0.0f;
  kyStr name;
  float colour[4] = {0, 0, 0, 0};
};

// The 13 operations a game module or tool calls by position come first and no virtual destructor
// precedes them: the manager is never deleted through this interface.
class kyImageManager {
public:
  virtual kyImage* ImageFromFile(const char* name, imageParms_t parms);
  virtual kyImage* ImageFromFunction(const char* name, kyImageGeneratorFunctorBase* generator);
  virtual kyImage* ImageFromParameters(const char* name, int width, int height, int internalFormat, int type,
                                       int filter, int repeat);
  // The terrain texture of that name (lower case, extension stripped), loaded when it is not;
  // null for a default name or a missing file. The manager owns every texture it returns.
  virtual kyVonoTexture* FindVonoTexture(const char* name);
  virtual void UnbindCurrentUnit();
  virtual void LoadImage(const char* name, unsigned char** pic, int* width, int* height, unsigned int* timestamp,
                         bool makePowerOf2);
  virtual void FreeBuffer(unsigned char** buffer);
  virtual void WriteTGA(const char* fileName, const unsigned char* pixels, int width, int height, int bpp,
                        bool swapRedBlue, bool bottomUp);
  virtual int WriteTGABuffer(unsigned char** out, const unsigned char* pixels, int width, int height, int bpp,
                             bool swapRedBlue, bool bottomUp);
  virtual void WriteBMPFile(const char* fileName, const unsigned char* pixels, int width, int height, int bpp);
  virtual int WriteBMP(unsigned char** out, const unsigned char* pixels, int width, int height, int bpp);
  virtual void WritePalettizedTGA(const char* fileName, const unsigned char* indices, const unsigned char* palette,
                                  int width, int height, bool bottomUp);
  virtual kyImage* AllocImage(const char* name);
  // Operations beyond the game module's: they follow its slots so they never move them.
  // Loads every referenced file image not yet loaded; the session's map change calls it.
  virtual int LoadPendingImages(bool updateLoadingScreen);
  // The image a render capture copies into: the one of that name, else a new empty one.
  virtual kyImage* ImageForCapture(const char* name, bool cubeMap);

  // Null, empty, "default" and "_default" give the default image; otherwise the first image of
  // that (normalised) name, or null.
  kyImage* GetImage(const char* name);
  void Init();
  void Shutdown();
  void PreShutdown() {}
  void ChangeTextureFilter();
  void CheckFilterCvars();
  void SetNormalPalette();
  float ComputeImageUsageByCategory(kyList<imageCategory_t>& categories);
  int SumOfUsedImages();
  // Every terrain texture: fades reset; unloaded.
  void ResetVonoTextures();
  void FreeVonoTextures();

  // Background loads and level loads.
  bool StartBackgroundImageLoad(kyImage* image);
  void CompleteBackgroundImageLoads();
  void BeginLevelLoad();
  void EndLevelLoad();
  void PurgeAllImages();
  // In: the seed. Out: the checksums of the loaded terrain textures OR-ed, or a fixed value when
  // none is loaded.
  void VonoTextureChecksum(uint32_t& value);
  // The change callback of r_useVonoTextureImageCompression.
  void ApplyVonoCompressionSetting();
  // Shutdown: destroys every terrain texture (unloaded first) and empties the list.
  void DeleteVonoTextures();
  // Waits for every background read in flight and drops it; shutdown calls it before deleting images.
  void DrainBackgroundLoads();

  // Build lists and the DDS build script.
  void AddDDSConversion(const char* source, const char* destination, const char* codec, const char* parameters);
  void StartBuild();
  void FinishBuild();

  // The classification row of a name (0 .. 11).
  static int ClassifyImage(const char* name);

  // Built-in images.
  kyImage* defaultImage = nullptr;
  kyImage* defaultMaterialImage = nullptr;
  kyImage* flatNormalMap = nullptr;
  kyImage* rampImage = nullptr;
  kyImage* alphaRampImage = nullptr;
  kyImage* alphaNotchImage = nullptr;
  kyImage* whiteImage = nullptr;
  kyImage* grayImage = nullptr;
  kyImage* blackImage = nullptr;
  kyImage* normalCubeMapImage = nullptr;
  kyImage* blackCubeMapImage = nullptr;
  kyImage* noFalloffImage = nullptr;
  kyImage* fogImage = nullptr;
  kyImage* fogEnterImage = nullptr;
  kyImage* cinematicImage = nullptr;
  kyImage* cinematicYImage = nullptr;
  kyImage* cinematicUImage = nullptr;
  kyImage* cinematicVImage = nullptr;
  kyImage* scratchImage = nullptr;
  kyImage* currentRenderImage = nullptr;
  kyImage* currentDepthImage = nullptr;
  kyImage* postProcessBuffer0 = nullptr;
  kyImage* postProcessBuffer1 = nullptr;
  kyImage* scratchCubeMapImage = nullptr;
  kyImage* scratchImage2 = nullptr;
  kyImage* noiseImage = nullptr;
  kyImage* specularTableImage = nullptr;
  kyImage* specular2DTableImage = nullptr;
  kyImage* borderClampImage = nullptr;
  kyImage* ditherImages[16] = {};
  kyImage* defaultDetailMaskImage = nullptr;
  kyImage* diffusionMaskImage = nullptr;

  kyList<kyImage*> images;
  kyList<kyVonoTexture*> vonoTextures;
  kyList<kyStr> ddsSources, ddsDestinations, ddsCodecs, ddsParameters;
  kyHashIndex ddsHash;
  bool insideLevelLoad = false;
  // Raised while render programs and materials are parsed again for a shader-quality change.
  bool reparsingDeclarations = false;
  unsigned char originalToCompressed[256] = {};
  unsigned char compressedPalette[768] = {};
  unsigned textureMinFilter = 0;
  unsigned textureMaxFilter = 0;
  float textureAnisotropy = 1.0f;
  float textureLODBias = 0.0f;
  // The name index: images by a full hash of their names, newest first (a look-up finds the
  // newest of equal names), so a look-up passes other names without touching them.
  struct bucketEntry_t {
    uint32_t nameHash;
    kyImage* image;
  };
  std::vector<bucketEntry_t> imageBuckets[1024];
  kyImage* backgroundImageLoads = nullptr;
  int32_t numActiveBackgroundImageLoads = 0;

protected:
  kyImageManager();
  ~kyImageManager() = default;

private:
  // The pending list is shared by the loads' start (model loading) and completion (back end).
  std::recursive_mutex pendingLock;
  int lastPrintedActiveLoads = 0;
  void UnlinkPending(kyImage* image);
  void BeginLevelLoadVonoTextures(bool purge);
  void EndLevelLoadVonoTextures(int& purged, int& kept);
  void ClearNameIndex();
  friend class kyImage;
};

// The manager as an object of its own: the global one, and those tests and tools build.
class kyImageManagerLocal final : public kyImageManager {};

extern kyImageManager* imageManager;

// Reads the image keywords of a material map ("bumpMap", "clamp", "nopicmip" ...) and the image
// program after them, and finds the image. A failed load warns and still returns the (defaulted)
// image.
kyImage* R_ParseImageParameters(kyParser& parser, imageParms_t* parms);
