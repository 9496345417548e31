// LWO2 SURF chunks: channel values with their envelopes, texture blocks (image maps, procedurals,
// gradients) layered onto channels, and shader plug-ins.
#include <cmath>

#include "corelib/memory/Heap.h"
#include "renderer/model/lwo/LWOReaders.h"

namespace {

// Reads the value before its envelope index, the order they have in the chunk. Nothing is tested
// here: a failed read leaves the negative error value in the shared counter, later field reads
// then return 0, and the enclosing lwReadSubChunks loop turns that counter into a failure.
void ReadValueEnv(kyFile* f, float& value, int& envelope) {
  value = lwGetF4(f);
  envelope = lwGetVX(f);
}

void ReadAnimValue(kyFile* f, lwoAnimValue_t& v) { ReadValueEnv(f, v.val, v.envelopeNumber); }

// One envelope index serves the whole vector and comes after its last component.
void ReadAnimVector(kyFile* f, lwoAnimVector_t& v) {
  for (float& c : v.val) c = lwGetF4(f);
  v.envelopeNumber = lwGetVX(f);
}

// The rest of a sub-chunk as a block; an empty rest is a failed read.
void* ReadRest(kyFile* f, int subSize) { return lwGetBytes(f, subSize - lwGetCounter()); }

// Unknown ids read nothing, so the loop sees a counter of 0 and seeks over the whole sub-chunk.
// The loop resets the counter for each sub-chunk, so on return it covers just the last one, and a
// caller nested in another loop has to set it again.
bool ReadTextureMapping(kyFile* f, int start, int size, lwoPlacement_t& placement) {
  return lwReadSubChunks(f, start, size, false, [&](uint32_t id, int) {
    switch (id) {
      case LWID('S', 'I', 'Z', 'E'): ReadAnimVector(f, placement.size); break;
      case LWID('C', 'N', 'T', 'R'): ReadAnimVector(f, placement.center); break;
      case LWID('R', 'O', 'T', 'A'): ReadAnimVector(f, placement.rotate); break;
      case LWID('F', 'A', 'L', 'L'):
        placement.falloffType = lwGetU2(f);
        ReadAnimVector(f, placement.falloff);
        break;
      case LWID('O', 'R', 'E', 'F'): placement.referenceObject = lwGetS0(f); break;
      case LWID('C', 'S', 'Y', 'S'): placement.coordinateSystem = lwGetU2(f); break;
      default: break;
    }
    return true;
  });
}

// TMAP inside a settings block runs its own loop; the counter then holds what the loop consumed,
// so a mapping that ran past its sub-chunk fails the block.
bool ReadMappingSubChunk(kyFile* f, int subSize, lwoPlacement_t& placement) {
  const int start = f->Tell();
  if (!ReadTextureMapping(f, start, subSize, placement)) return false;
  // Without this the outer loop would see the count of the last inner sub-chunk and seek too far.
  // For a 40-byte TMAP whose last entry read 14 bytes, it would skip 26 bytes that belong to what
  // follows.
  lwSetCounter(f->Tell() - start);
  return true;
}

// The ord string has no sub-chunk id, so it is read ahead of the loop. Since start lies before it,
// its bytes count towards headerSize, and a header made of the string alone ends the loop at once.
bool ReadTextureHeader(kyFile* f, int headerSize, lwoTextureLayer_t* tex) {
  const int start = f->Tell();
  lwResetCounter();
  tex->ord = lwGetS0(f);
  if (lwCounterFailed()) return false;
  return lwReadSubChunks(f, start, headerSize, false, [&](uint32_t id, int) {
    switch (id) {
      // ChannelList matches this id later. A header without CHAN leaves it 0, which selects no
      // channel, and the surface reader then drops the layer.
      case LWID('C', 'H', 'A', 'N'): tex->chan = lwGetU4(f); break;
      case LWID('O', 'P', 'A', 'C'):
        tex->opacityType = static_cast<int16_t>(lwGetU2(f));
        ReadAnimValue(f, tex->opacity);
        break;
      case LWID('E', 'N', 'A', 'B'): tex->enabled = static_cast<int16_t>(lwGetU2(f)); break;
      case LWID('N', 'E', 'G', 'A'): tex->negative = static_cast<int16_t>(lwGetU2(f)); break;
      case LWID('A', 'X', 'I', 'S'): tex->axis = static_cast<int16_t>(lwGetU2(f)); break;
      default: break;
    }
    return true;
  });
}

// The settings begin at the current file position, which lwReadTextureBlock has moved to the end
// of the header. TMAP fills the layer's own placement, the other ids the image-map parameters. The
// callback returns false just for a failed mapping; other failed reads reach the loop through the
// counter.
bool ReadImageMapSettings(kyFile* f, int size, lwoTextureLayer_t* tex) {
  lwoImageMapping_t& imap = tex->param.imap;
  return lwReadSubChunks(f, f->Tell(), size, false, [&](uint32_t id, int subSize) {
    switch (id) {
      case LWID('T', 'M', 'A', 'P'): return ReadMappingSubChunk(f, subSize, tex->placement);
      case LWID('P', 'R', 'O', 'J'): imap.projection = lwGetU2(f); break;
      case LWID('V', 'M', 'A', 'P'): imap.vertexMapName = lwGetS0(f); break;
      case LWID('A', 'X', 'I', 'S'): imap.axis = lwGetU2(f); break;
      case LWID('I', 'M', 'A', 'G'): imap.clipNumber = lwGetVX(f); break;
      case LWID('W', 'R', 'A', 'P'):
        imap.wrapWidthType = lwGetU2(f);
        imap.wrapHeightType = lwGetU2(f);
        break;
      case LWID('W', 'R', 'P', 'W'): ReadAnimValue(f, imap.wrapWidth); break;
      case LWID('W', 'R', 'P', 'H'): ReadAnimValue(f, imap.wrapHeight); break;
      case LWID('A', 'A', 'S', 'T'):
        imap.antialiasFlags = lwGetU2(f);
        imap.antialiasStrength = lwGetF4(f);
        break;
      case LWID('P', 'I', 'X', 'B'): imap.blendMode = lwGetU2(f); break;
      case LWID('S', 'T', 'C', 'K'): ReadAnimValue(f, imap.stack); break;
      case LWID('T', 'A', 'M', 'P'): ReadAnimValue(f, imap.amplitude); break;
      default: break;
    }
    return true;
  });
}

bool ReadProceduralSettings(kyFile* f, int size, lwoTextureLayer_t* tex) {
  lwoProcedural_t& proc = tex->param.proc;
  return lwReadSubChunks(f, f->Tell(), size, false, [&](uint32_t id, int subSize) {
    switch (id) {
      case LWID('T', 'M', 'A', 'P'): return ReadMappingSubChunk(f, subSize, tex->placement);
      case LWID('A', 'X', 'I', 'S'): proc.axis = lwGetU2(f); break;
      case LWID('V', 'A', 'L', 'U'):
        // The sub-chunk size tells how many floats follow: 4 bytes set value[0], 8 bytes value[1]
        // as well, and 12 bytes value[2] too. Reading absent ones would push the counter past the
        // size and fail the block.
        proc.value[0] = lwGetF4(f);
        if (subSize >= 8) proc.value[1] = lwGetF4(f);
        if (subSize >= 12) proc.value[2] = lwGetF4(f);
        break;
      case LWID('F', 'U', 'N', 'C'):
        // The name has to be read first, because ReadRest takes its length from the counter. In a
        // 20-byte sub-chunk whose name takes 8 bytes, 12 bytes are left for the data.
        proc.name = lwGetS0(f);
        proc.data = ReadRest(f, subSize);
        break;
      default: break;
    }
    return true;
  });
}

// The range, the names and the key arrays arrive in separate sub-chunks. They may come in any
// order, as no case uses the result of another.
bool ReadGradientSettings(kyFile* f, int size, lwoTextureLayer_t* tex) {
  lwoGradient_t& grad = tex->param.grad;
  return lwReadSubChunks(f, f->Tell(), size, false, [&](uint32_t id, int subSize) {
    switch (id) {
      case LWID('T', 'M', 'A', 'P'): return ReadMappingSubChunk(f, subSize, tex->placement);
      case LWID('P', 'N', 'A', 'M'): grad.paramName = lwGetS0(f); break;
      case LWID('I', 'N', 'A', 'M'): grad.itemName = lwGetS0(f); break;
      case LWID('G', 'R', 'S', 'T'): grad.start = lwGetF4(f); break;
      case LWID('G', 'R', 'E', 'N'): grad.end = lwGetF4(f); break;
      case LWID('G', 'R', 'P', 'T'): grad.repeat = lwGetU2(f); break;
      case LWID('F', 'K', 'E', 'Y'): {
        const int count = subSize / 28;
        // A repeated FKEY replaces the earlier keys. The pointer is overwritten straight after the
        // free, so a failed allocation leaves null in the layer and not a pointer to a freed
        // block.
        Mem_Free(grad.key);
        grad.key = static_cast<lwoGradientStop_t*>(Mem_ClearedAlloc(static_cast<int>(sizeof(lwoGradientStop_t)) * count));
        if (!grad.key) return false;
        for (int i = 0; i < count; i++) {
          grad.key[i].value = lwGetF4(f);
          for (float& c : grad.key[i].rgba) c = lwGetF4(f);
        }
        break;
      }
      case LWID('I', 'K', 'E', 'Y'): {
        // Each index is a 2-byte word, so a 10-byte IKEY gives 5 entries.
        const int count = subSize / 2;
        Mem_Free(grad.keyIndex);
        grad.keyIndex = static_cast<int16_t*>(Mem_ClearedAlloc(static_cast<int>(sizeof(int16_t)) * count));
        if (!grad.keyIndex) return false;
        for (int i = 0; i < count; i++) grad.keyIndex[i] = static_cast<int16_t>(lwGetU2(f));
        break;
      }
      default: break;
    }
    return true;
  });
}

// Returns the address of the list head, so that the sorted insert can also put a layer in front.
// The ids are those of the channels' own value sub-chunks in lwReadSurfaceChunk. An unknown id
// gives null, which the caller must test before inserting.
lwoTextureLayer_t** ChannelList(lwoSurface_t* surf, uint32_t chan) {
  switch (chan) {
    case LWID('C', 'O', 'L', 'R'): return &surf->color.tex;
    case LWID('L', 'U', 'M', 'I'): return &surf->luminosity.tex;
    case LWID('D', 'I', 'F', 'F'): return &surf->diffuse.tex;
    case LWID('S', 'P', 'E', 'C'): return &surf->specularity.tex;
    case LWID('G', 'L', 'O', 'S'): return &surf->glossiness.tex;
    case LWID('R', 'E', 'F', 'L'): return &surf->reflection.tex;
    case LWID('T', 'R', 'A', 'N'): return &surf->transparency.tex;
    case LWID('R', 'I', 'N', 'D'): return &surf->eta.tex;
    case LWID('T', 'R', 'N', 'L'): return &surf->translucency.tex;
    case LWID('B', 'U', 'M', 'P'): return &surf->bump.tex;
    default: return nullptr;
  }
}

}  // namespace

// A block is a U2 header size, the header, then settings that depend on kind, and blockSize counts
// from the size field. Each part is checked against its own end: unread bytes are passed over,
// while reading beyond the end fails the layer. The caller owns the returned layer; a failed one
// is released here and the counter set to the error value.
lwoTextureLayer_t* lwReadTextureBlock(kyFile* f, int blockSize, uint32_t kind) {
  lwoTextureLayer_t* tex = static_cast<lwoTextureLayer_t*>(Mem_ClearedAlloc(sizeof(lwoTextureLayer_t)));
  if (!tex) return nullptr;
  tex->type = kind;
  // These values stand when the block has no ENAB, OPAC or SIZE. The cleared record alone would
  // mean a disabled layer with zero opacity and zero size.
  tex->enabled = 1;
  tex->opacity.val = 1.0f;
  for (float& s : tex->placement.size.val) s = 1.0f;
  const int start = f->Tell();
  lwResetCounter();
  const int headerSize = lwGetU2(f);
  // headerSize leaves out its own two bytes, hence the + 2 here and the - 2 in remaining. In a
  // 100-byte block with a headerSize of 30, the settings start at offset 32 and have 68 bytes.
  bool ok = !lwCounterFailed() && ReadTextureHeader(f, headerSize, tex) && f->Tell() - start <= headerSize + 2;
  if (ok && f->Tell() - start < headerSize + 2) ok = f->Seek(start + headerSize + 2, FS_SEEK_SET) == 0;
  // The settings fill the rest of the block after the header.
  const int remaining = blockSize - headerSize - 2;
  if (ok && remaining > 0) {
    if (kind == LWID('I', 'M', 'A', 'P')) {
      ok = ReadImageMapSettings(f, remaining, tex);
    } else if (kind == LWID('P', 'R', 'O', 'C')) {
      ok = ReadProceduralSettings(f, remaining, tex);
    } else {
      // Any kind other than IMAP and PROC is read as a gradient; lwReadSurfaceChunk passes GRAD
      // here.
      ok = ReadGradientSettings(f, remaining, tex);
    }
  }
  // The settings loop is not exact and accepts running past its size, so an overrun has to be
  // caught here.
  ok = ok && f->Tell() - start <= blockSize;
  if (ok && f->Tell() - start < blockSize) ok = f->Seek(start + blockSize, FS_SEEK_SET) == 0;
  if (!ok) {
    lwReleaseTextureLayer(tex);
    lwFailCounter();
    return nullptr;
  }
  // The nested loops left the counter at the count of their last sub-chunk. With the full block
  // size in it, the caller can add the 4 bytes of the kind and arrive at its own sub-chunk size.
  lwSetCounter(blockSize);
  return tex;
}

// Here size is measured from start, so the header bytes count towards it and no remaining length
// is needed. An overrun is not tested in this method: the counter is set to the distance consumed,
// and the caller's sub-chunk loop rejects it when it exceeds the size.
lwoPluginRef_t* lwReadShaderBlock(kyFile* f, int size) {
  lwoPluginRef_t* shader = static_cast<lwoPluginRef_t*>(Mem_ClearedAlloc(sizeof(lwoPluginRef_t)));
  if (!shader) return nullptr;
  const int start = f->Tell();
  lwResetCounter();
  const int headerSize = lwGetU2(f);
  shader->ord = lwGetS0(f);
  bool ok = !lwCounterFailed();
  // The header is read to its size: ENAB gives the flags, everything else is passed over.
  const int headerEnd = start + 2 + headerSize;
  while (ok && f->Tell() < headerEnd) {
    lwResetCounter();
    const uint32_t id = lwGetU4(f);
    int subSize = lwGetU2(f);
    subSize += subSize & 1;
    if (lwGetCounter() != 6) {
      ok = false;
      break;
    }
    if (id == LWID('E', 'N', 'A', 'B')) {
      lwResetCounter();
      shader->flags = lwGetU2(f);
      // ENAB ends the walk. The seek drops whatever else the header holds, including any rest of
      // ENAB itself.
      ok = !lwCounterFailed() && f->Seek(headerEnd, FS_SEEK_SET) == 0;
      break;
    }
    ok = f->Seek(subSize, FS_SEEK_CUR) == 0;
  }
  ok = ok && f->Tell() <= headerEnd;
  if (ok && f->Tell() < headerEnd) ok = f->Seek(headerEnd, FS_SEEK_SET) == 0;
  ok = ok && lwReadSubChunks(f, start, size, false, [&](uint32_t id, int subSize) {
         if (id == LWID('F', 'U', 'N', 'C')) {
           // A later FUNC replaces the name and data of an earlier one, so the last pair is the
           // one kept.
           Mem_Free(shader->name);
           shader->name = lwGetS0(f);
           Mem_Free(shader->data);
           shader->data = ReadRest(f, subSize);
         }
         return true;
       });
  if (!ok) {
    lwReleasePluginRef(shader);
    lwFailCounter();
    return nullptr;
  }
  lwSetCounter(f->Tell() - start);
  return shader;
}

// Starts from lwMakeDefaultSurface, so an absent sub-chunk leaves its field at the default. The
// two strings have no ids and are read before the loop, with start taken ahead of them because
// size covers them too. The caller owns the result; a failed read at any depth releases the
// surface and returns null.
lwoSurface_t* lwReadSurfaceChunk(kyFile* f, int size) {
  lwoSurface_t* surf = lwMakeDefaultSurface();
  if (!surf) return nullptr;
  const int start = f->Tell();
  lwResetCounter();
  surf->name = lwGetS0(f);
  surf->sourceName = lwGetS0(f);
  bool ok = !lwCounterFailed() && lwReadSubChunks(f, start, size, false, [&](uint32_t id, int subSize) {
    switch (id) {
      case LWID('C', 'O', 'L', 'R'):
        for (float& c : surf->color.rgb) c = lwGetF4(f);
        surf->color.envelopeNumber = lwGetVX(f);
        break;
      case LWID('L', 'U', 'M', 'I'): ReadValueEnv(f, surf->luminosity.val, surf->luminosity.envelopeNumber); break;
      case LWID('D', 'I', 'F', 'F'): ReadValueEnv(f, surf->diffuse.val, surf->diffuse.envelopeNumber); break;
      case LWID('S', 'P', 'E', 'C'): ReadValueEnv(f, surf->specularity.val, surf->specularity.envelopeNumber); break;
      case LWID('G', 'L', 'O', 'S'): ReadValueEnv(f, surf->glossiness.val, surf->glossiness.envelopeNumber); break;
      case LWID('R', 'E', 'F', 'L'): ReadValueEnv(f, surf->reflection.val, surf->reflection.envelopeNumber); break;
      case LWID('T', 'R', 'A', 'N'): ReadValueEnv(f, surf->transparency.val, surf->transparency.envelopeNumber); break;
      case LWID('T', 'R', 'N', 'L'): ReadValueEnv(f, surf->translucency.val, surf->translucency.envelopeNumber); break;
      case LWID('B', 'U', 'M', 'P'): ReadValueEnv(f, surf->bump.val, surf->bump.envelopeNumber); break;
      case LWID('R', 'I', 'N', 'D'): ReadValueEnv(f, surf->eta.val, surf->eta.envelopeNumber); break;
      case LWID('R', 'F', 'O', 'P'): surf->reflection.options = lwGetU2(f); break;
      case LWID('T', 'R', 'O', 'P'): surf->transparency.options = lwGetU2(f); break;
      case LWID('R', 'I', 'M', 'G'): surf->reflection.clipNumber = lwGetVX(f); break;
      case LWID('T', 'I', 'M', 'G'): surf->transparency.clipNumber = lwGetVX(f); break;
      case LWID('R', 'S', 'A', 'N'): surf->reflection.seamAngle = lwGetF4(f); break;
      case LWID('S', 'M', 'A', 'N'): surf->smooth = lwGetF4(f); break;
      case LWID('S', 'I', 'D', 'E'): surf->sidedness = lwGetU2(f); break;
      case LWID('C', 'L', 'R', 'H'): ReadAnimValue(f, surf->colorHighlights); break;
      case LWID('C', 'L', 'R', 'F'): ReadAnimValue(f, surf->colorFilter); break;
      case LWID('A', 'D', 'T', 'R'): ReadAnimValue(f, surf->additiveTransparency); break;
      case LWID('S', 'H', 'R', 'P'): ReadAnimValue(f, surf->diffuseSharpness); break;
      case LWID('G', 'V', 'A', 'L'): ReadAnimValue(f, surf->glow); break;
      case LWID('A', 'L', 'P', 'H'):
        surf->alphaMode = lwGetU2(f);
        surf->alpha = lwGetF4(f);
        break;
      case LWID('A', 'V', 'A', 'L'): surf->alpha = lwGetF4(f); break;
      case LWID('L', 'I', 'N', 'E'):
        // LINE may stop after any of its fields, so its presence alone enables lines. The flags
        // need 2 bytes, the size value 6 and its envelope index 8; fields beyond the end keep
        // their defaults.
        surf->line.enabled = 1;
        if (subSize > 1) surf->line.flags = static_cast<uint16_t>(lwGetU2(f));
        if (subSize > 5) surf->line.size.val = lwGetF4(f);
        if (subSize > 7) surf->line.size.envelopeNumber = lwGetVX(f);
        break;
      case LWID('B', 'L', 'O', 'K'): {
        // The kind takes the first 4 bytes, so the block readers get subSize - 4. They overwrite
        // the counter with their own consumption, and adding the 4 back gives the total the loop
        // compares with subSize. An unmatched kind leaves the counter at 4, and the loop skips the
        // rest.
        const uint32_t kind = lwGetU4(f);
        if (lwCounterFailed()) return false;
        if (kind == LWID('I', 'M', 'A', 'P') || kind == LWID('P', 'R', 'O', 'C') || kind == LWID('G', 'R', 'A', 'D')) {
          lwoTextureLayer_t* tex = lwReadTextureBlock(f, subSize - 4, kind);
          if (!tex) return false;
          lwoTextureLayer_t** list = ChannelList(surf, tex->chan);
          if (list) {
            lwChainInsertSorted(list, tex, lwCompareTextures);
          } else {
            // A texture for an unknown channel is dropped without failing the surface. No list
            // holds it, so it has to be released here.
            lwReleaseTextureLayer(tex);
          }
          lwSetCounter(lwGetCounter() + 4);
        } else if (kind == LWID('S', 'H', 'D', 'R')) {
          lwoPluginRef_t* shader = lwReadShaderBlock(f, subSize - 4);
          if (!shader) return false;
          lwChainInsertSorted(&surf->shader, shader, lwCompareShaders);
          surf->numShaders++;
          lwSetCounter(lwGetCounter() + 4);
        }
        break;
      }
      default: break;
    }
    return true;
  });
  if (!ok) {
    lwReleaseSurface(surf);
    lwFailCounter();
    return nullptr;
  }
  // SMAN may come anywhere in the chunk or be absent, so smooth is final only after the loop. The
  // cosine takes it in radians; a smooth of 0 gives 1.
  surf->smoothCos = std::cos(surf->smooth);
  return surf;
}
