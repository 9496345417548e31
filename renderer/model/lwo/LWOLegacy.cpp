// LWOB chunks: polygons with 1-based surface numbers and detail polygons, and SURF chunks whose
// fixed-point values, flags and texture names become their LWO2 equivalents.
#include <cmath>
#include <cstring>

#include "corelib/memory/Heap.h"
#include "renderer/model/lwo/LWOReaders.h"

namespace {

// The two kinds of texture. The type tells which part of param a texture uses, so settings are
// checked against it before they are stored.
constexpr uint32_t ID_IMAP = LWID('I', 'M', 'A', 'P');
constexpr uint32_t ID_PROC = LWID('P', 'R', 'O', 'C');

// A whole sub-chunk as a zero-terminated text; null (a failed read) when it is empty.
char* ReadText(kyFile* f, int size) {
  if (size <= 0) {
    // Marking the counter as failed lets callers that look only at the counter notice the empty
    // text as well.
    lwFailCounter();
    return nullptr;
  }
  char* bytes = static_cast<char*>(lwGetBytes(f, size));
  if (!bytes) return nullptr;
  // The extra zeroed byte ends the text even when the file's bytes have no terminator.
  char* text = static_cast<char*>(Mem_ClearedAlloc(size + 1));
  if (text) std::memcpy(text, bytes, static_cast<size_t>(size));
  Mem_Free(bytes);
  if (!text) lwFailCounter();
  return text;
}

// A clip for an image name, numbered after the object's clips; none (0) for an empty name.
int AddClipForImage(kyFile* f, lwoModel_t* object) {
  char* name = lwGetS0(f);
  if (!name) return 0;
  lwoImageClip_t* clip = static_cast<lwoImageClip_t*>(Mem_ClearedAlloc(sizeof(lwoImageClip_t)));
  if (!clip) {
    Mem_Free(name);
    return 0;
  }
  clip->contrast.val = clip->brightness.val = clip->saturation.val = clip->gamma.val = 1.0f;
  // The marker is cut off together with the character before it, so "walk (sequence)" leaves the
  // prefix "walk". If the name begins with the marker, the prefix becomes empty.
  if (char* sequence = std::strstr(name, "(sequence)")) {
    (sequence > name ? sequence[-1] : sequence[0]) = '\0';
    clip->type = LWID('I', 'S', 'E', 'Q');
    // From here on the clip owns the name, in either branch.
    clip->source.seq.prefix = name;
    clip->source.seq.digits = 3;
  } else {
    clip->type = LWID('S', 'T', 'I', 'L');
    clip->source.still.name = name;
  }
  // Counting up first makes the numbers start at 1, which leaves 0 free to mean no clip.
  clip->index = ++object->numClips;
  lwChainAppend(&object->clip, clip);
  return clip->index;
}

// TVEL: a linear envelope per axis from the texture's centre to where the velocity takes it in 30
// frames; the centre animates by the first of them.
void AddVelocityEnvelopes(lwoModel_t* object, lwoTextureLayer_t* tex, const float velocity[3]) {
  static const char* const names[3] = {"Position.X", "Position.Y", "Position.Z"};
  int first = 0;
  for (int k = 0; k < 3; k++) {
    lwoEnvelope_t* env = static_cast<lwoEnvelope_t*>(Mem_ClearedAlloc(sizeof(lwoEnvelope_t)));
    lwoEnvelopeKey_t* key0 = static_cast<lwoEnvelopeKey_t*>(Mem_ClearedAlloc(sizeof(lwoEnvelopeKey_t)));
    lwoEnvelopeKey_t* key1 = static_cast<lwoEnvelopeKey_t*>(Mem_ClearedAlloc(sizeof(lwoEnvelopeKey_t)));
    if (env) env->name = Mem_CopyString(names[k]);
    if (!env || !key0 || !key1 || !env->name) {
      // The keys are not linked to the envelope yet, so releasing it does not reach them and they
      // are freed on their own.
      lwReleaseEnvelope(env);
      Mem_Free(key0);
      Mem_Free(key1);
      tex->placement.center.envelopeNumber = 0;
      return;
    }
    // The centre counts as read so far, so a TCTR has to come before TVEL to shift these keys. A
    // centre of 2 with a velocity of 0.1 gives keys of 2 at time 0 and 5 at time 1.
    const float center = tex->placement.center.val[k];
    *key0 = lwoEnvelopeKey_t{nullptr, nullptr, center, 0.0f, LWID('L', 'I', 'N', 'E'), 0, 0, 0, {0, 0, 0, 0}};
    *key1 = lwoEnvelopeKey_t{nullptr, nullptr, center + velocity[k] * 30.0f, 1.0f, LWID('L', 'I', 'N', 'E'), 0, 0, 0,
                             {0, 0, 0, 0}};
    lwChainAppend(&env->key, key0);
    lwChainAppend(&env->key, key1);
    env->numKeys = 2;
    // numEnvelopes stays put during the loop and rises by 3 after it: with 4 envelopes present the
    // new ones get 5, 6 and 7, and the centre refers to 5.
    env->index = object->numEnvelopes + k + 1;
    env->type = 0x0301 + k;
    // Linear on both sides, so the movement goes on at the same rate before time 0 and after time
    // 1.
    env->behavior[0] = env->behavior[1] = BEH_LINEAR;
    lwChainAppend(&object->env, env);
    if (k == 0) first = env->index;
  }
  object->numEnvelopes += 3;
  tex->placement.center.envelopeNumber = first;
}

// Serves both as the test for a sub-chunk that starts a texture and as the place to append it:
// null means any other sub-chunk.
lwoTextureLayer_t** LegacyChannel(lwoSurface_t* surf, uint32_t id) {
  switch (id) {
    case LWID('C', 'T', 'E', 'X'): return &surf->color.tex;
    case LWID('D', 'T', 'E', 'X'): return &surf->diffuse.tex;
    case LWID('S', 'T', 'E', 'X'): return &surf->specularity.tex;
    case LWID('R', 'T', 'E', 'X'): return &surf->reflection.tex;
    case LWID('T', 'T', 'E', 'X'): return &surf->transparency.tex;
    case LWID('L', 'T', 'E', 'X'): return &surf->luminosity.tex;
    case LWID('B', 'T', 'E', 'X'): return &surf->bump.tex;
    default: return nullptr;
  }
}

void ReadVector(kyFile* f, float v[3]) {
  for (int k = 0; k < 3; k++) v[k] = lwGetF4(f);
}

// Sub-chunks that change the current texture; false on a failure. Those of a texture of the
// other kind, or before any texture, read nothing and are skipped.
bool ReadTextureSetting(kyFile* f, uint32_t id, int subSize, lwoTextureLayer_t* tex, lwoModel_t* object) {
  const bool imap = tex->type == ID_IMAP, proc = tex->type == ID_PROC;
  switch (id) {
    case LWID('T', 'F', 'L', 'G'): {
      const int flags = lwGetU2(f);
      // When several axis bits are set the highest wins, so flags of 0x5 give axis 2. With none
      // set the texture keeps its axis.
      int axis = -1;
      if (flags & 0x1) axis = 0;
      if (flags & 0x2) axis = 1;
      if (flags & 0x4) axis = 2;
      if (axis >= 0) {
        tex->axis = static_cast<int16_t>(axis);
        if (imap) {
          tex->param.imap.axis = axis;
        } else {
          tex->param.proc.axis = axis;
        }
      }
      // The bits below only switch things on; a clear bit leaves the present value alone.
      if (flags & 0x8) tex->placement.coordinateSystem = 1;
      if (flags & 0x10) tex->negative = 1;
      if (imap && (flags & 0x20)) tex->param.imap.blendMode = 1;
      if (imap && (flags & 0x40)) {
        tex->param.imap.antialiasStrength = 1.0f;
        tex->param.imap.antialiasFlags = 1;
      }
      break;
    }
    case LWID('T', 'S', 'I', 'Z'): ReadVector(f, tex->placement.size.val); break;
    case LWID('T', 'C', 'T', 'R'): ReadVector(f, tex->placement.center.val); break;
    case LWID('T', 'F', 'A', 'L'): ReadVector(f, tex->placement.falloff.val); break;
    case LWID('T', 'V', 'E', 'L'): {
      float velocity[3];
      ReadVector(f, velocity);
      // Checked before the envelopes are built, as they would otherwise be made from values that
      // were not read.
      if (lwCounterFailed()) return false;
      AddVelocityEnvelopes(object, tex, velocity);
      break;
    }
    case LWID('T', 'C', 'L', 'R'):
      if (proc) {
        // Bytes 0..255 become 0..1.
        for (float& v : tex->param.proc.value) v = static_cast<float>(lwGetU1(f)) / 255.0f;
      }
      break;
    case LWID('T', 'V', 'A', 'L'):
      // Signed fixed point in 256ths: 384 becomes 1.5.
      if (proc) tex->param.proc.value[0] = static_cast<float>(lwGetI2(f)) / 256.0f;
      break;
    case LWID('T', 'A', 'M', 'P'):
      if (imap) tex->param.imap.amplitude.val = lwGetF4(f);
      break;
    case LWID('T', 'F', 'P', '0'):
      if (imap) tex->param.imap.wrapWidth.val = lwGetF4(f);
      break;
    case LWID('T', 'F', 'P', '1'):
      if (imap) tex->param.imap.wrapHeight.val = lwGetF4(f);
      break;
    case LWID('T', 'I', 'M', 'G'):
      if (imap) tex->param.imap.clipNumber = AddClipForImage(f, object);
      break;
    case LWID('T', 'A', 'A', 'S'):
      if (imap) {
        tex->param.imap.antialiasStrength = lwGetF4(f);
        tex->param.imap.antialiasFlags = 1;
      }
      break;
    case LWID('T', 'R', 'E', 'F'):
      // A repeated TREF replaces the earlier name. The pointer is overwritten even if the read
      // fails, so it does not keep pointing at freed memory.
      Mem_Free(tex->placement.referenceObject);
      tex->placement.referenceObject = ReadText(f, subSize);
      return tex->placement.referenceObject != nullptr;
    case LWID('T', 'O', 'P', 'C'): tex->opacity.val = lwGetF4(f); break;
    default: break;
  }
  return !lwCounterFailed();
}

}  // namespace

// Appends the chunk's polygons to the table. The block is walked twice, first to check and count,
// then to store, so a malformed chunk is turned down before the table grows. File indices count
// from pointOffset.
int lwReadLegacyPolygonChunk(kyFile* f, int size, lwoPolygonTable_t* polygons, int pointOffset, int numPoints) {
  if (size == 0) return 1;
  lwResetCounter();
  uint8_t* block = lwReadChunkBlock(f, size);
  if (!block) return 0;
  // Every polygon must end inside the chunk and name points the layer holds.
  lwMemCursor c{block, block + size};
  int npols = 0, nverts = 0;
  while (c.at < c.end && !lwCounterFailed()) {
    const int nv = lwMemU2(c);
    for (int k = 0; k < nv; k++) {
      const int index = lwMemU2(c) + pointOffset;
      // The failure is noted here, and the outer loop stops on it once this polygon has been
      // walked.
      if (index >= numPoints) lwFailCounter();
    }
    // A negative surface number is followed by one more word, which has to be stepped over to
    // reach the next polygon.
    if (static_cast<int16_t>(lwMemU2(c)) < 0) lwMemU2(c);
    npols++;
    nverts += nv;
  }
  if (lwCounterFailed() || !lwGrowPolygonList(polygons, npols, nverts)) {
    Mem_Free(block);
    lwFailCounter();
    return 0;
  }
  // The second walk must take the same words as the first; it does no checks of its own because
  // the first has proved the sizes and indices.
  c.at = block;
  // Filling starts at the offsets where this chunk's polygons and corners begin, so those of
  // earlier chunks are untouched.
  int vertIndex = polygons->cornerOffset;
  for (int i = polygons->offset; i < polygons->count; i++) {
    lwoFace_t& face = polygons->pol[i];
    face.type = LWID('F', 'A', 'C', 'E');
    face.numCorners = lwMemU2(c);
    face.firstVert = vertIndex;
    for (int k = 0; k < face.numCorners; k++) polygons->vert[vertIndex++].index = lwMemU2(c) + pointOffset;
    // The word is read unsigned and reinterpreted: 65533 becomes -3, which stands for surface 3
    // with detail polygons.
    int surface = static_cast<int16_t>(lwMemU2(c));
    if (surface < 0) {
      surface = -surface;
      lwMemU2(c);  // the count of detail polygons, which follow as ordinary polygons
    }
    // Surface 1 becomes tag 0. Surface 0 becomes -1, which lwBindPolygonSurfaces turns down.
    face.tagIndex = surface - 1;
  }
  Mem_Free(block);
  return 1;
}

// Takes over the name on every path: it is freed, or kept as the procedure's name. It must not be
// null.
lwoTextureLayer_t* lwLegacyTextureByName(char* name) {
  lwoTextureLayer_t* tex = static_cast<lwoTextureLayer_t*>(Mem_ClearedAlloc(sizeof(lwoTextureLayer_t)));
  if (!tex) {
    Mem_Free(name);
    return nullptr;
  }
  tex->enabled = 1;
  // Starting values for settings the chunk may leave out; later sub-chunks overwrite them.
  tex->opacity.val = 1.0f;
  for (float& s : tex->placement.size.val) s = 1.0f;
  if (std::strstr(name, "Image Map")) {
    static const char* const projections[] = {"Planar", "Cylindrical", "Spherical", "Cubic", "Front"};
    tex->type = ID_IMAP;
    // The first projection found in the name wins; without a match the cleared value 0 stays, the
    // same as Planar.
    for (int p = 0; p < 5; p++) {
      if (std::strstr(name, projections[p])) {
        tex->param.imap.projection = p;
        break;
      }
    }
    tex->param.imap.antialiasStrength = 1.0f;
    tex->param.imap.amplitude.val = 1.0f;
    Mem_Free(name);
  } else {
    tex->type = ID_PROC;
    tex->param.proc.name = name;
  }
  return tex;
}

// The caller owns the surface. Textures and shaders hang from it as soon as they are made, so
// releasing it on a failure takes them along. Clips and envelopes made on the way belong to the
// object and stay there.
lwoSurface_t* lwReadLegacySurfaceChunk(kyFile* f, int size, lwoModel_t* object) {
  lwoSurface_t* surf = lwMakeDefaultSurface();
  if (!surf) return nullptr;
  const int start = f->Tell();
  lwResetCounter();
  surf->name = lwGetS0(f);
  // Sub-chunks refer to what came before them: tex is the texture that settings apply to, and
  // shader is the one that SDAT fills.
  lwoTextureLayer_t* tex = nullptr;
  lwoPluginRef_t* shader = nullptr;
  // Signed 16-bit fixed point, in which 256 stands for 1.0 and 128 for 0.5.
  auto fixed = [f]() { return static_cast<float>(lwGetI2(f)) / 256.0f; };
  const bool ok = !lwCounterFailed() && lwReadSubChunks(f, start, size, false, [&](uint32_t id, int subSize) {
    // Tested first because a texture sub-chunk starts a new current texture, and the settings that
    // follow belong to that one.
    if (lwoTextureLayer_t** channel = LegacyChannel(surf, id)) {
      char* name = ReadText(f, subSize);
      if (!name) return false;
      tex = lwLegacyTextureByName(name);
      if (!tex) return false;
      lwChainAppend(channel, tex);
      return true;
    }
    switch (id) {
      case LWID('C', 'O', 'L', 'R'):
        for (float& c : surf->color.rgb) c = static_cast<float>(lwGetU1(f)) / 255.0f;
        break;
      case LWID('F', 'L', 'A', 'G'): {
        const int flags = lwGetU2(f);
        // 1.56207 radians is about 89.5 degrees. SMAN writes the same field, so whichever of the
        // two comes later decides.
        if (flags & 0x4) surf->smooth = 1.56207f;
        if (flags & 0x8) surf->colorHighlights.val = 1.0f;
        if (flags & 0x10) surf->colorFilter.val = 1.0f;
        if (flags & 0x80) surf->diffuseSharpness.val = 0.5f;
        if (flags & 0x100) surf->sidedness = 3;
        if (flags & 0x200) surf->additiveTransparency.val = 1.0f;
        break;
      }
      case LWID('L', 'U', 'M', 'I'): surf->luminosity.val = fixed(); break;
      case LWID('D', 'I', 'F', 'F'): surf->diffuse.val = fixed(); break;
      case LWID('S', 'P', 'E', 'C'): surf->specularity.val = fixed(); break;
      case LWID('R', 'E', 'F', 'L'): surf->reflection.val = fixed(); break;
      case LWID('T', 'R', 'A', 'N'): surf->transparency.val = fixed(); break;
      // The float forms share their fields with the fixed-point ones above, and the later
      // sub-chunk wins.
      case LWID('V', 'L', 'U', 'M'): surf->luminosity.val = lwGetF4(f); break;
      case LWID('V', 'D', 'I', 'F'): surf->diffuse.val = lwGetF4(f); break;
      case LWID('V', 'S', 'P', 'C'): surf->specularity.val = lwGetF4(f); break;
      // 20.7944 is 30 times the natural logarithm of 2, so the result is the base-2 logarithm over
      // 30: 1024 gives 10 / 30, about 0.333.
      case LWID('G', 'L', 'O', 'S'): surf->glossiness.val = std::log(static_cast<float>(lwGetU2(f))) / 20.7944f; break;
      case LWID('S', 'M', 'A', 'N'): surf->smooth = lwGetF4(f); break;
      case LWID('R', 'F', 'L', 'T'): surf->reflection.options = lwGetU2(f); break;
      case LWID('R', 'I', 'M', 'G'):
        // Without a name no clip is made, and the reflection keeps its clip and options.
        if (const int clip = AddClipForImage(f, object)) {
          surf->reflection.clipNumber = clip;
          surf->reflection.options = 3;
        }
        break;
      case LWID('R', 'S', 'A', 'N'): surf->reflection.seamAngle = lwGetF4(f); break;
      case LWID('R', 'I', 'N', 'D'): surf->eta.val = lwGetF4(f); break;
      case LWID('S', 'H', 'D', 'R'): {
        shader = static_cast<lwoPluginRef_t*>(Mem_ClearedAlloc(sizeof(lwoPluginRef_t)));
        if (!shader) return false;
        shader->name = ReadText(f, subSize);
        // Appended before the name is checked, so that the surface already owns the shader if the
        // chunk fails.
        lwChainAppend(&surf->shader, shader);
        surf->numShaders++;
        return shader->name != nullptr;
      }
      case LWID('S', 'D', 'A', 'T'):
        // Data before any SHDR has no owner and is skipped. A second SDAT for one shader replaces
        // the first.
        if (shader) {
          Mem_Free(shader->data);
          shader->data = lwGetBytes(f, subSize);
          return shader->data != nullptr;
        }
        break;
      default:
        // Any remaining id may be a texture setting, which makes sense only once a texture has
        // been started.
        if (tex) return ReadTextureSetting(f, id, subSize, tex, object);
        break;
    }
    return !lwCounterFailed();
  });
  if (!ok) {
    lwReleaseSurface(surf);
    lwFailCounter();
    return nullptr;
  }
  // Computed after all sub-chunks, since FLAG and SMAN may both change the angle. lwGetVertNormals
  // compares dot products with this cosine.
  surf->smoothCos = std::cos(surf->smooth);
  return surf;
}
