// LWO2 ENVL and CLIP chunks: animation envelopes with their keys and spans, image clips with their
// sources, adjustments and filters.
#include "corelib/memory/Heap.h"
#include "renderer/model/lwo/LWOReaders.h"

namespace {

// A filter plug-in: name, flags and the rest of the sub-chunk (an empty rest is a failed read).
lwoPluginRef_t* ReadFilter(kyFile* f, int subSize) {
  // The memory is zeroed so that a filter given up halfway holds null for whatever was not read
  // yet, and lwReleasePluginRef can be handed it at any stage.
  lwoPluginRef_t* filter = static_cast<lwoPluginRef_t*>(Mem_ClearedAlloc(sizeof(lwoPluginRef_t)));
  if (!filter) return nullptr;
  filter->name = lwGetS0(f);
  filter->flags = lwGetU2(f);
  // The data is what remains of the sub-chunk once the counted bytes of name and flags are taken
  // off: with subSize 20, an 8-byte name and 2 bytes of flags, 10 bytes are left. After a failed
  // read the count means nothing, so the size is not computed.
  if (!lwCounterFailed()) filter->data = lwGetBytes(f, subSize - lwGetCounter());
  if (lwCounterFailed()) {
    lwReleasePluginRef(filter);
    return nullptr;
  }
  return filter;
}

// File order matters here: the 4-byte float comes first, then the variable-length number of the
// envelope that animates it.
void ReadAnimValue(kyFile* f, lwoAnimValue_t& v) {
  v.val = lwGetF4(f);
  v.envelopeNumber = lwGetVX(f);
}

}  // namespace

// The caller owns the returned envelope. When reading fails, everything gathered so far is
// released, the counter is left in its failed state and null is returned.
lwoEnvelope_t* lwReadEnvelopeChunk(kyFile* f, int size) {
  lwoEnvelope_t* env = static_cast<lwoEnvelope_t*>(Mem_ClearedAlloc(sizeof(lwoEnvelope_t)));
  if (!env) return nullptr;
  // The position must be taken before the first read, because size counts from here and the index
  // belongs to it.
  const int start = f->Tell();
  lwResetCounter();
  env->index = lwGetVX(f);
  // The key read last, which is the one a SPAN describes. Since keys are inserted in sorted order,
  // it need not be the last key of the list.
  lwoEnvelopeKey_t* current = nullptr;
  // Each call handles one sub-chunk, and returning false gives up the whole chunk. The flag is
  // true for the LWO2 chunks in both readers here and false for the LWOB surface chunk.
  const bool ok = !lwCounterFailed() && lwReadSubChunks(f, start, size, true, [&](uint32_t id, int subSize) {
    switch (id) {
      case LWID('T', 'Y', 'P', 'E'): env->type = lwGetU2(f); break;
      // Entry 0 applies before the first key and entry 1 after the last; lwEnvelopeValueAt picks
      // between them.
      case LWID('P', 'R', 'E', ' '): env->behavior[0] = lwGetU2(f); break;
      case LWID('P', 'O', 'S', 'T'): env->behavior[1] = lwGetU2(f); break;
      case LWID('K', 'E', 'Y', ' '): {
        lwoEnvelopeKey_t* key = static_cast<lwoEnvelopeKey_t*>(Mem_ClearedAlloc(sizeof(lwoEnvelopeKey_t)));
        if (!key) return false;
        key->time = lwGetF4(f);
        key->value = lwGetF4(f);
        // Evaluation takes the ends of the list as the envelope's time range and walks it forward,
        // so the keys have to be in order whatever order the file gives them in.
        lwChainInsertSorted(&env->key, key, lwCompareKeys);
        env->numKeys++;
        current = key;
        break;
      }
      case LWID('S', 'P', 'A', 'N'): {
        // A span has no key to belong to until one was read, so a leading SPAN fails the chunk.
        if (!current) return false;
        current->shape = lwGetU4(f);
        // The floats follow the 4-byte shape: a subSize of 16 gives 3 values. The clamp to 0..4
        // keeps a short sub-chunk from giving a negative count and a long one from overrunning
        // values and param.
        int n = (subSize - 4) / 4;
        n = n < 0 ? 0 : (n > 4 ? 4 : n);
        // Values the span does not give are 0, never those of an earlier span.
        float values[4] = {0, 0, 0, 0};
        for (int i = 0; i < n; i++) values[i] = lwGetF4(f);
        switch (current->shape) {
          case LWID('T', 'C', 'B', ' '):
            current->tension = values[0];
            current->continuity = values[1];
            current->bias = values[2];
            break;
          case LWID('B', 'E', 'Z', 'I'):
          case LWID('B', 'E', 'Z', '2'):
          case LWID('H', 'E', 'R', 'M'):
            for (int i = 0; i < n; i++) current->param[i] = values[i];
            break;
          // Other shapes, such as LINE and STEP, keep just their shape; evaluation takes no
          // parameters for them.
          default: break;
        }
        break;
      }
      case LWID('C', 'H', 'A', 'N'): {
        lwoPluginRef_t* filter = ReadFilter(f, subSize);
        if (!filter) return false;
        lwChainAppend(&env->channelFilters, filter);
        env->numChannelFilters++;
        break;
      }
      case LWID('N', 'A', 'M', 'E'):
        // A repeated NAME replaces the earlier one, which would leak if it were not freed first.
        Mem_Free(env->name);
        env->name = lwGetS0(f);
        break;
      default: break;
    }
    return true;
  });
  if (!ok) {
    lwReleaseEnvelope(env);
    lwFailCounter();
    return nullptr;
  }
  return env;
}

lwoImageClip_t* lwReadClipChunk(kyFile* f, int size) {
  lwoImageClip_t* clip = static_cast<lwoImageClip_t*>(Mem_ClearedAlloc(sizeof(lwoImageClip_t)));
  if (!clip) return nullptr;
  // A clip without these adjustment sub-chunks keeps 1 for all four, while hue and negative keep
  // the 0 of the cleared allocation.
  clip->contrast.val = clip->brightness.val = clip->saturation.val = clip->gamma.val = 1.0f;
  const int start = f->Tell();
  lwResetCounter();
  // A clip's index has a fixed 4 bytes, unlike the variable-length index of an envelope.
  clip->index = static_cast<int>(lwGetU4(f));
  bool source = true;
  const bool ok = !lwCounterFailed() && lwReadSubChunks(f, start, size, true, [&](uint32_t id, int subSize) {
    if (source) {
      // The first sub-chunk is the source and names the clip's type.
      source = false;
      // The type is stored even when the switch does not know it. It also tells which member of
      // source was filled, so readers must check it before using one.
      clip->type = id;
      switch (id) {
        case LWID('S', 'T', 'I', 'L'): clip->source.still.name = lwGetS0(f); break;
        case LWID('I', 'S', 'E', 'Q'):
          clip->source.seq.digits = lwGetU1(f);
          clip->source.seq.flags = lwGetU1(f);
          clip->source.seq.offset = lwGetI2(f);
          clip->source.seq.start = lwGetI2(f);
          clip->source.seq.end = lwGetI2(f);
          clip->source.seq.prefix = lwGetS0(f);
          clip->source.seq.suffix = lwGetS0(f);
          break;
        case LWID('A', 'N', 'I', 'M'):
          clip->source.anim.name = lwGetS0(f);
          clip->source.anim.server = lwGetS0(f);
          if (!lwCounterFailed()) clip->source.anim.data = lwGetBytes(f, subSize - lwGetCounter());
          break;
        case LWID('X', 'R', 'E', 'F'):
          clip->source.xref.index = static_cast<int>(lwGetU4(f));
          clip->source.xref.string = lwGetS0(f);
          break;
        case LWID('S', 'T', 'C', 'C'):
          clip->source.cycle.lo = lwGetI2(f);
          clip->source.cycle.hi = lwGetI2(f);
          clip->source.cycle.name = lwGetS0(f);
          break;
        default: break;
      }
      return true;
    }
    switch (id) {
      case LWID('T', 'I', 'M', 'E'):
        clip->startTime = lwGetF4(f);
        clip->duration = lwGetF4(f);
        clip->frameRate = lwGetF4(f);
        break;
      case LWID('C', 'O', 'N', 'T'): ReadAnimValue(f, clip->contrast); break;
      case LWID('B', 'R', 'I', 'T'): ReadAnimValue(f, clip->brightness); break;
      case LWID('S', 'A', 'T', 'R'): ReadAnimValue(f, clip->saturation); break;
      case LWID('H', 'U', 'E', ' '): ReadAnimValue(f, clip->hue); break;
      case LWID('G', 'A', 'M', 'M'): ReadAnimValue(f, clip->gamma); break;
      case LWID('N', 'E', 'G', 'A'): clip->negative = lwGetU2(f); break;
      case LWID('I', 'F', 'L', 'T'):
      // Both kinds of filter have the same layout and differ only in the list they join. Appending
      // keeps each list in file order.
      case LWID('P', 'F', 'L', 'T'): {
        lwoPluginRef_t* filter = ReadFilter(f, subSize);
        if (!filter) return false;
        if (id == LWID('I', 'F', 'L', 'T')) {
          lwChainAppend(&clip->imageFilters, filter);
          clip->numImageFilters++;
        } else {
          lwChainAppend(&clip->pixelFilters, filter);
          clip->numPixelFilters++;
        }
        break;
      }
      default: break;
    }
    return true;
  });
  if (!ok) {
    lwReleaseImageClip(clip);
    lwFailCounter();
    return nullptr;
  }
  return clip;
}
