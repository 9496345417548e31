// The in-memory LightWave object (LWO2 and LWOB files): layers, points, polygons, vertex maps,
// surfaces with their texture layers, envelopes and image clips, and the operations that free them.
#pragma once

#include <cstdint>

class kyFile;

// Four-character codes as 32-bit values, the first character in the most significant byte.
constexpr uint32_t LWID(char a, char b, char c, char d) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

// Every doubly linked record starts with these two links, so the list helpers can walk any of them.
struct lwoNode_t {
  lwoNode_t* next;
  lwoNode_t* prev;
};

struct lwoPluginRef_t {
  lwoPluginRef_t* next;
  lwoPluginRef_t* prev;
  char* ord;
  char* name;
  int flags;
  void* data;
};

struct lwoAnimValue_t {
  float val;
  int envelopeNumber;
};

struct lwoAnimVector_t {
  float val[3];
  int envelopeNumber;
};

struct lwoEnvelopeKey_t {
  lwoEnvelopeKey_t* next;
  lwoEnvelopeKey_t* prev;
  float value;
  float time;
  uint32_t shape;  // "TCB ", "HERM", "BEZI", "BEZ2", "LINE", "STEP", or 0
  float tension, continuity, bias;
  float param[4];
};

struct lwoEnvelope_t {
  lwoEnvelope_t* next;
  lwoEnvelope_t* prev;
  int index;
  int type;
  char* name;
  lwoEnvelopeKey_t* key;  // ascending time
  int numKeys;
  int behavior[2];  // before the first key, after the last
  lwoPluginRef_t* channelFilters;
  int numChannelFilters;
};

enum lwoBehavior_t { BEH_RESET = 0, BEH_CONSTANT, BEH_REPEAT, BEH_OSCILLATE, BEH_OFFSET, BEH_LINEAR };

struct lwoImageClip_t {
  lwoImageClip_t* next;
  lwoImageClip_t* prev;
  int index;
  uint32_t type;  // "STIL", "ISEQ", "ANIM", "XREF", "STCC"
  union {
    struct {
      char* name;
    } still;
    struct {
      char* prefix;
      char* suffix;
      int digits;
      int flags;
      int offset;
      int start;
      int end;
    } seq;
    struct {
      char* name;
      char* server;
      void* data;
    } anim;
    struct {
      char* string;
      int index;
      lwoImageClip_t* clip;
    } xref;
    struct {
      char* name;
      int lo;
      int hi;
    } cycle;
  } source;
  float startTime, duration, frameRate;
  lwoAnimValue_t contrast, brightness, saturation, hue, gamma;
  int negative;
  lwoPluginRef_t* imageFilters;
  int numImageFilters;
  lwoPluginRef_t* pixelFilters;
  int numPixelFilters;
};

struct lwoPlacement_t {
  lwoAnimVector_t size, center, rotate, falloff;
  int falloffType;
  char* referenceObject;
  int coordinateSystem;
};

struct lwoImageMapping_t {
  int clipNumber;
  int projection;  // 0 planar, 1 cylindrical, 2 spherical, 3 cubic, 4 front
  char* vertexMapName;
  int axis;
  int wrapWidthType, wrapHeightType;
  lwoAnimValue_t wrapWidth, wrapHeight;
  float antialiasStrength;
  int antialiasFlags;
  int blendMode;
  lwoAnimValue_t stack, amplitude;
};

struct lwoProcedural_t {
  int axis;
  float value[3];
  char* name;
  void* data;
};

struct lwoGradientStop_t {
  void* links[2];
  float value;
  float rgba[4];
};

struct lwoGradient_t {
  char* paramName;
  char* itemName;
  float start, end;
  int repeat;
  lwoGradientStop_t* key;
  int16_t* keyIndex;
};

struct lwoTextureLayer_t {
  lwoTextureLayer_t* next;
  lwoTextureLayer_t* prev;
  char* ord;
  uint32_t type;  // "IMAP", "PROC", "GRAD"
  uint32_t chan;
  lwoAnimValue_t opacity;
  int16_t opacityType, enabled, negative, axis;
  union {
    lwoImageMapping_t imap;
    lwoProcedural_t proc;
    lwoGradient_t grad;
  } param;
  lwoPlacement_t placement;
};

struct lwoChannel_t {
  float val;
  int envelopeNumber;
  lwoTextureLayer_t* tex;
};

struct lwoColorChannel_t {
  float rgb[3];
  int envelopeNumber;
  lwoTextureLayer_t* tex;
};

struct lwoMappedChannel_t {
  float val;
  int envelopeNumber;
  lwoTextureLayer_t* tex;
  int options;
  int clipNumber;
  float seamAngle;
};

struct lwoLineStyle_t {
  int16_t enabled;
  uint16_t flags;
  lwoAnimValue_t size;
};

struct lwoSurface_t {
  lwoSurface_t* next;
  lwoSurface_t* prev;
  char* name;
  char* sourceName;
  lwoColorChannel_t color;
  lwoChannel_t luminosity, diffuse, specularity, glossiness;
  lwoMappedChannel_t reflection, transparency;
  lwoChannel_t eta, translucency, bump;
  float smooth;     // radians; 0 or less is not smoothed
  float smoothCos;  // cos(smooth)
  int sidedness;    // 1 front only, 3 double sided
  float alpha;
  int alphaMode;
  lwoAnimValue_t colorHighlights, colorFilter, additiveTransparency, diffuseSharpness, glow;
  lwoLineStyle_t line;
  lwoPluginRef_t* shader;
  int numShaders;
};

struct lwoVertexMap_t {
  lwoVertexMap_t* next;
  lwoVertexMap_t* prev;
  char* name;
  uint32_t type;  // "TXUV", "RGBA", ...
  int dim;
  int numCorners;
  int perFace;  // 1 for a VMAD map
  int* pointIndexes;
  int* faceIndexes;
  float** val;
  int offset;  // left 0 by the readers; the conversion keeps its own positions here
};

struct lwoMapLink_t {
  lwoVertexMap_t* vmap;
  int index;
};

struct lwoMapLinks_t {
  int count;
  lwoMapLink_t* refs;
};

struct lwoPointFaces_t {
  int numFaces;
  int* pol;
};

struct lwoPointTable_t {
  int count;
  int offset;
  float (*pos)[3];
  lwoMapLinks_t* vmaps;
  lwoPointFaces_t* pols;
  int* polPool;
};

struct lwoCorner_t {
  int index;
  float norm[3];
};

struct lwoFace_t {
  lwoSurface_t* surf;  // set by finishing from tagIndex
  int tagIndex;        // tag naming the surface while the file is read
  int part;
  int smoothingGroup;
  int flags;
  uint32_t type;
  float norm[3];
  int numCorners;
  int firstVert;
};

struct lwoPolygonTable_t {
  int count;
  int offset;
  int cornerCount;
  int cornerOffset;
  lwoFace_t* pol;
  lwoCorner_t* vert;
  lwoMapLinks_t* vmaps;
};

struct lwoLayer_t {
  lwoLayer_t* next;
  lwoLayer_t* prev;
  char* name;
  int index;
  int parent;
  int flags;
  float pivot[3];
  float bbox[6];
  lwoPointTable_t point;
  lwoPolygonTable_t polygon;
  int numVertexMaps;
  lwoVertexMap_t* vmap;
};

struct lwoTagTable_t {
  int count;
  int offset;
  char** tag;
};

struct lwoModel_t {
  int timeStamp;
  lwoLayer_t* layer;
  lwoEnvelope_t* env;
  lwoImageClip_t* clip;
  lwoSurface_t* surf;
  lwoTagTable_t tags;
  int numLayers, numEnvelopes, numClips, numSurfaces;
};

// Frees the object and everything it owns; null is ignored.
void lwReleaseObject(lwoModel_t* object);
void lwReleaseLayer(lwoLayer_t* layer);
void lwReleasePointArrays(lwoPointTable_t* points);
void lwReleasePolygonArrays(lwoPolygonTable_t* polygons);
void lwReleaseVertexMap(lwoVertexMap_t* vmap);
void lwReleaseTagTable(lwoTagTable_t* tags);
void lwReleaseSurface(lwoSurface_t* surf);
void lwReleaseTextureLayer(lwoTextureLayer_t* tex);
void lwReleasePluginRef(lwoPluginRef_t* plugin);
void lwReleaseImageClip(lwoImageClip_t* clip);
void lwReleaseEnvelope(lwoEnvelope_t* env);
// Frees only the point list's polygon lists (pols, polPool).
void lwReleasePointPolygonRefs(lwoPointTable_t* points);

// Lists of records whose first two fields are next and prev; `list` is the address of the head.
void lwChainAppend(void* list, void* node);
// Inserts before the first node that compares greater, so equal keys keep their arrival order.
void lwChainInsertSorted(void* list, void* node, int (*compare)(void* existing, void* added));
void lwChainRelease(void* list, void (*release)(void* node));
// Textures and shaders by their ordinals, bytes taken as signed values.
int lwCompareTextures(void* a, void* b);
int lwCompareShaders(void* a, void* b);
int lwCompareKeys(void* a, void* b);

lwoImageClip_t* lwLookupClip(lwoImageClip_t* list, int index);
lwoEnvelope_t* lwLookupEnvelope(lwoEnvelope_t* list, int index);
// A new surface with the reader defaults, or null.
lwoSurface_t* lwMakeDefaultSurface();
// Gives every surface without its own angle the angle (radians) when it is above 0.
void lwApplyDefaultSmoothing(lwoSurface_t* list, float angle);
bool lwHasSmoothedSurface(const lwoPolygonTable_t* polygons);

// Reads an LWO2 or LWOB file through the file system. Null on failure; failID gets the last chunk
// identifier read and failPos the file position where the read failed (12 for another form).
// The readers share module-wide state (a read counter, a warning count and the file name), so one
// object is read at a time, on the thread that loads models. Free with lwReleaseObject.
lwoModel_t* lwGetObject(const char* filename, float smoothingAngle, uint32_t* failID, int* failPos);
lwoModel_t* lwReadLegacyObject(const char* filename, float smoothingAngle, uint32_t* failID, int* failPos);

// The envelope's value at a time, with its behaviours before and after the keys.
float lwEnvelopeValueAt(const lwoEnvelope_t* env, float time);
// The parameter in [t0, t1] whose cubic Bezier value lies within 0.0001 of time; stops after 40
// halvings or once the interval stops shrinking, with its last parameter.
float lwBezierSpanParameter(float t0, float t1, float x0, float x1, float x2, float x3, float time);
